// Our imaging kit: decodes image files into DIB-shaped pictures and encodes
// them again. One codec per format (src/codec_<format>.cpp) behind the Codec
// interface; Image is what the image libraries use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "folio/dib.hpp"
#include "folio/handle.h"

namespace imagekit {

// Format codes, shared with the image libraries' type codes.
enum Format : int {
    kFormatUnknown = 0,
    kFormatBmp = 1,
    kFormatGif = 2,
    kFormatJpeg = 3,
    kFormatPng = 4,
    kFormatIco = 5,
    kFormatTiff = 6,
    kFormatTga = 7,
    kFormatPcx = 8,
    kFormatWmf = 10,
    kFormatJ2k = 11,
    kFormatPgx = 14,
    kFormatPnm = 15,
    kFormatRas = 16,
};

// The largest picture any decoder accepts, in pixels (width × height).
inline constexpr uint64_t kMaxPixels = 30000ull * 30000ull;

// The cap in force (kMaxPixels unless lowered). Fuzzers lower it so that a
// tiny hostile header cannot ask for gigabytes; the libraries never change it.
uint64_t PixelLimit();
void SetPixelLimit(uint64_t pixels);

// Asks the system to back the whole 2 MiB pages inside a large block (a
// picture's storage, before it is first written) with huge pages where it
// offers them on request: far fewer page faults. Blocks under 4 MiB are left
// as they are; the bytes never change.
void AdviseHugePages(void* start, size_t bytes);

// A decoded picture in DIB form: 1, 4, 8 bits with a palette, or 24 bits
// (blue, green, red). Rows bottom-up, each padded to 4 bytes, as in a DIB.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int bitCount = 0;
    std::vector<folio::dib::RgbQuad> palette;  // 2^bitCount entries for 1/4/8 bits
    std::vector<uint8_t> pixels;               // RowBytes(width, bitCount) × height
    int xDpi = 0;                              // 0 when the file gives none
    int yDpi = 0;

    size_t rowBytes() const { return folio::dib::RowBytes(width, bitCount); }
    uint8_t* row(int32_t fromBottom) { return pixels.data() + size_t(fromBottom) * rowBytes(); }
    const uint8_t* row(int32_t fromBottom) const { return pixels.data() + size_t(fromBottom) * rowBytes(); }
    // Allocates palette and pixels for the size; false (with nothing allocated)
    // when the size breaks the limits above.
    bool Allocate(int32_t width, int32_t height, int bitCount, std::string& error);
};

// Settings an encoder honours.
struct EncodeSettings {
    uint32_t encodeOption = 0;  // format-specific; 0 picks the format's default
    uint8_t jpegQuality = 75;   // 0..100
};

// The first bytes by which a file of a format is recognised.
struct Signature {
    uint8_t bytes[4];
    size_t length;  // 2 to 4
};

// One file format. Decoders treat every input as hostile.
class Codec {
  public:
    virtual ~Codec() = default;
    virtual Format format() const = 0;
    // The format's signatures. Their first two bytes are the type words that
    // the image libraries recognise it by; the whole signature is what a file
    // must start with to be taken for this format by content alone.
    virtual std::span<const Signature> Signatures() const = 0;
    // Number of frames (pages, images) in the file; 0 when it is not this format.
    virtual int CountFrames(std::span<const uint8_t> file, std::string& error) const = 0;
    virtual bool Decode(std::span<const uint8_t> file, int frame, Picture& out, std::string& error) const = 0;
    virtual bool CanEncode() const { return true; }
    virtual bool Encode(const Picture& picture, const EncodeSettings& settings, std::vector<uint8_t>& out,
                        std::string& error) const = 0;
};

// The codec of a format; null when the kit has none.
const Codec* FindCodec(int format);

// The format sniffer, fed by each codec's signatures. Callers keep their own
// lists of the formats they admit.
// Every format that has a signature starting with these two bytes (00 00:
// icon and TGA), in the kit's order.
std::vector<Format> FormatsOfTypeWord(uint8_t first, uint8_t second);
// The format whose longest signature the file starts with; kFormatUnknown
// when none matches.
Format FormatOfSignature(std::span<const uint8_t> head);

// An image being decoded, converted or encoded; mirrors what the image
// libraries ask of a kit.
class Image {
  public:
    Image() = default;

    // Selects the frame that the next Decode reads (0 = first).
    void SetFrame(int frame) { frame_ = frame; }
    // Decodes the file as the given format. False with LastError() set when
    // the file cannot be read or is not a valid picture of that format.
    bool Decode(const std::string& path, int format);
    bool DecodeMemory(std::span<const uint8_t> file, int format);
    bool IsValid() const { return valid_; }
    int FrameCount() const { return frameCount_; }

    int BitsPerPixel() const { return valid_ ? picture_.bitCount : 0; }
    int XDpi() const { return picture_.xDpi; }
    int YDpi() const { return picture_.yDpi; }
    void SetDpi(int x, int y) { picture_.xDpi = x, picture_.yDpi = y; }

    uint32_t EncodeOption() const { return settings_.encodeOption; }
    void SetEncodeOption(uint32_t option) { settings_.encodeOption = option; }
    uint8_t JpegQuality() const { return settings_.jpegQuality; }
    void SetJpegQuality(uint8_t quality) { settings_.jpegQuality = quality; }

    // A new DIB handle (40-byte header, table, rows) holding the picture, with
    // the resolution in pixels per metre; null when invalid or memory is short.
    FolioHandle CopyToHandle() const;
    // Takes the picture from a DIB handle (1, 4, 8, 24 bits; 16 and 32 bits are
    // turned into 24). The handle is only read.
    bool CreateFromHandle(FolioHandle dib);

    bool Encode(const std::string& path, int format);
    bool EncodeMemory(std::vector<uint8_t>& out, int format);
    // Encodes the images as the pages of one file (TIFF only).
    static bool EncodePages(std::span<const Image* const> pages, const std::string& path, int format,
                            std::string& error);

    // Words a user can act on, at most 255 characters; "" after success.
    const std::string& LastError() const { return error_; }

    Picture& picture() { return picture_; }
    const Picture& picture() const { return picture_; }

  private:
    bool Fail(std::string message);

    Picture picture_;
    EncodeSettings settings_;
    int frame_ = 0;
    int frameCount_ = 0;
    bool valid_ = false;
    std::string error_;
};

}  // namespace imagekit
