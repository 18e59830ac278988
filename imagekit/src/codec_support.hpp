// Helpers shared by the codecs: bounds-checked byte reading, the common error
// texts, alpha composition over white and palette tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagekit/image.hpp"

namespace imagekit {

// Error texts the user can act on. Codecs add format-specific ones of their own.
namespace errors {
inline constexpr const char* kTooLarge = "image too large";
inline constexpr const char* kNoPixels = "image has no pixels";
inline constexpr const char* kTruncated = "file is damaged or cut short";
inline constexpr const char* kNoMemory = "not enough memory for the image";
inline constexpr const char* kNoFrame = "the file has no such frame";
inline constexpr const char* kBadDepth = "unsupported bit depth";
inline constexpr const char* kEmpty = "no image to save";
}  // namespace errors

// Reads little- and big-endian numbers from a byte span; reading past the end
// sets failed() and yields zeros, so parsers check once after a group of reads.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0) : bytes_(bytes), pos_(offset) {
        if (offset > bytes.size()) failed_ = true;
    }
    uint8_t U8() { return Has(1) ? bytes_[pos_++] : 0; }
    uint16_t U16le() {
        if (!Has(2)) return 0;
        uint16_t v = uint16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32le() {
        if (!Has(4)) return 0;
        uint32_t v = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 |
                     uint32_t(bytes_[pos_ + 2]) << 16 | uint32_t(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    void Skip(size_t n) {
        if (Has(n)) pos_ += n;
    }
    void Seek(size_t offset) {
        if (offset > bytes_.size())
            failed_ = true;
        else
            pos_ = offset;
    }
    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }
    bool failed() const { return failed_; }

  private:
    bool Has(size_t n) {
        if (failed_ || bytes_.size() - pos_ < n) {
            failed_ = true;
            return false;
        }
        return true;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Little-endian writers for the encoders of our own formats.
inline void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
inline void PutU16le(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void PutU32le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A colour sample with coverage `alpha` (0..255) laid over white.
inline uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The 16-bit sample scaled to 8 bits: v / 257 rounded down, the inverse of
// the usual 8-to-16 widening v × 257 (and what ImageMagick does).
inline uint8_t Scale16To8(uint16_t v) { return uint8_t(v / 257); }

// The palette index of pixel x in a 1-, 4- or 8-bit row.
inline uint8_t PixelIndex(const uint8_t* row, int32_t x, int bitCount) {
    switch (bitCount) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default:
            return row[x];
    }
}
inline void SetPixelIndex(uint8_t* row, int32_t x, int bitCount, uint8_t index) {
    switch (bitCount) {
        case 1:
            if (index & 1)
                row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            else
                row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            break;
        case 4:
            if (x & 1)
                row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
            else
                row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (index << 4));
            break;
        default:
            row[x] = index;
    }
}

// Fills the palette with an even gray ramp (0 and 255 at the ends).
void SetGrayRamp(Picture& picture);
// True when every palette entry is gray and entry i has level i × 255 / (n − 1).
bool HasGrayRamp(const Picture& picture);
// True when every palette entry is gray (red = green = blue).
bool HasGrayPalette(const Picture& picture);
// Row `fromBottom` as blue, green, red triples (width × 3 bytes), whatever the depth.
void RowToBgr(const Picture& picture, int32_t fromBottom, uint8_t* bgr);
// Row `fromBottom` as gray levels, for pictures with a gray palette (or 24-bit: its green).
void RowToGray(const Picture& picture, int32_t fromBottom, uint8_t* gray);
// Turns a palette picture into a 24-bit one (for codecs that compose alpha).
bool ConvertTo24(Picture& picture, std::string& error);

// Reads a whole file into memory (at most 2 GiB); false with an error text.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace imagekit
