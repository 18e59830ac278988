// ICO (and CUR): every image of the icon directory is a frame. BMP-style
// images of 1, 4, 8, 24 and 32 bits and PNG-compressed images are read; pixels
// that the AND mask or the alpha channel makes transparent are laid over white
// (a palette image with transparent pixels becomes 24-bit for that). Writing
// makes a one-image icon of 1, 4, 8 or 24 bits, at most 256 × 256, fully opaque.
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotIco = "not an icon file";
// The directory is a 6-byte header followed by one 16-byte entry per image.
constexpr size_t kDirectoryHeader = 6, kEntrySize = 16;
constexpr int kMaxIconSide = 256;

// Of an entry only the image's byte size and file offset are used, found at entry offsets 8 and
// 12.
struct Entry {
    uint32_t bytes = 0, offset = 0;
};

// Returns the image count, or 0 on error, which CountFrames passes on as is; type 1 is an icon, 2
// a cursor.
int ReadDirectory(std::span<const uint8_t> file, std::string& error) {
    ByteReader r(file);
    uint16_t reserved = r.U16le(), type = r.U16le(), count = r.U16le();
    if (r.failed() || reserved != 0 || (type != 1 && type != 2) || count == 0) return error = kNotIco, 0;
    // Every entry must lie in the file: 3 entries need 6 + 48 = 54 bytes. The reads above
    // succeeded, so the file has at least 6 bytes and the subtraction cannot wrap.
    if ((file.size() - kDirectoryHeader) / kEntrySize < count) return error = errors::kTruncated, 0;
    return count;
}

Entry EntryAt(std::span<const uint8_t> file, int index) {
    ByteReader r(file, kDirectoryHeader + kEntrySize * size_t(index) + 8);
    Entry e;
    e.bytes = r.U32le();
    e.offset = r.U32le();
    return e;
}

// Reads an info header with no file header, then the palette, the colour rows and an optional
// 1-bit AND mask, all bottom row first.
bool DecodeBitmap(std::span<const uint8_t> data, Picture& p, std::string& error) {
    ByteReader r(data);
    uint32_t headerSize = r.U32le();
    int32_t width = int32_t(r.U32le()), doubledHeight = int32_t(r.U32le());
    r.Skip(2);
    int bits = r.U16le();
    uint32_t compression = r.U32le();
    r.Skip(12);
    uint32_t colorsUsed = r.U32le();
    if (r.failed() || headerSize < 40 || headerSize > data.size()) return error = kNotIco, false;
    if (compression != 0) return error = "unsupported icon compression", false;
    // The header height counts colour rows plus mask rows, so 32 × 64 means a 32-pixel-high image.
    int32_t height = doubledHeight / 2;
    if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide)
        return error = errors::kNoPixels, false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return error = errors::kBadDepth, false;

    if (!p.Allocate(width, height, bits <= 8 ? bits : 24, error)) return false;
    // The palette starts after the whole header, however long it is.
    r.Seek(headerSize);
    if (bits <= 8) {
        size_t entries = colorsUsed == 0 ? p.palette.size() : std::min<size_t>(colorsUsed, p.palette.size());
        for (size_t i = 0; i < entries; ++i) {
            auto& q = p.palette[i];
            q.blue = r.U8(), q.green = r.U8(), q.red = r.U8();
            r.U8();
        }
    }
    size_t colorStride = folio::dib::RowBytes(width, bits), maskStride = folio::dib::RowBytes(width, 1);
    size_t colorStart = r.position();
    // A palette read that ran short shows up here through r.failed().
    if (r.failed() || (data.size() - colorStart) / colorStride < size_t(height))
        return error = errors::kTruncated, false;
    size_t maskStart = colorStart + colorStride * size_t(height);
    // The mask is used only when all its rows are present; a 16-pixel-wide image has 4-byte mask
    // rows, so 16 rows need 64 bytes after the colour rows.
    bool hasMask = (data.size() - maskStart) / maskStride >= size_t(height);
    const uint8_t* color = data.data() + colorStart;
    auto masked = [&](int32_t y, int32_t x) {
        // A mask bit of 1 marks a transparent pixel.
        return hasMask && PixelIndex(data.data() + maskStart + size_t(y) * maskStride, x, 1) != 0;
    };

    if (bits == 32) {
        // When every alpha byte is zero, alpha is taken as unset and the mask decides instead: 0
        // for masked pixels, 255 otherwise.
        bool anyAlpha = false;
        for (int32_t y = 0; y < height && !anyAlpha; ++y)
            for (int32_t x = 0; x < width && !anyAlpha; ++x)
                anyAlpha = color[y * colorStride + 4 * x + 3] != 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = color + y * colorStride;
            uint8_t* dst = p.row(y);
            for (int32_t x = 0; x < width; ++x) {
                uint8_t a = anyAlpha ? src[4 * x + 3] : (masked(y, x) ? 0 : 255);
                for (int c = 0; c < 3; ++c) dst[3 * x + c] = OverWhite(src[4 * x + c], a);
            }
        }
        return true;
    }
    // File and picture both keep rows bottom first, so rows are copied as they are.
    for (int32_t y = 0; y < height; ++y) std::memcpy(p.row(y), color + y * colorStride, p.rowBytes());
    bool anyMasked = false;
    for (int32_t y = 0; y < height && !anyMasked; ++y)
        for (int32_t x = 0; x < width && !anyMasked; ++x) anyMasked = masked(y, x);
    // With no masked pixel the palette picture stays as read.
    if (!anyMasked) return true;
    // Masked pixels must be white whatever the palette holds, so the picture is widened to 24 bits
    // before they are painted 255, 255, 255.
    if (!ConvertTo24(p, error)) return false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (masked(y, x)) std::memset(p.row(y) + 3 * x, 255, 3);
    return true;
}

class IcoCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatIco; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0x00, 0x00, 0x01, 0x00}, 4}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        return ReadDirectory(file, error);
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        int count = ReadDirectory(file, error);
        if (count == 0) return false;
        if (frame < 0 || frame >= count) return error = errors::kNoFrame, false;
        Entry e = EntryAt(file, frame);
        if (e.offset >= file.size() || e.bytes == 0) return error = errors::kTruncated, false;
        // An entry running past the end is clipped to the file's end; the decoders below see only
        // that span.
        auto data = file.subspan(e.offset, std::min<size_t>(e.bytes, file.size() - e.offset));
        static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
        if (data.size() >= 4 && std::memcmp(data.data(), kPngSignature, 4) == 0) {
            const Codec* png = FindCodec(kFormatPng);
            // A PNG-compressed image is handed as frame 0 to the registered PNG codec; without one
            // the frame fails.
            return png != nullptr && png->Decode(data, 0, p, error);
        }
        return DecodeBitmap(data, p, error);
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        if (p.width > kMaxIconSide || p.height > kMaxIconSide)
            return error = "an icon can be at most 256 × 256 pixels", false;
        // The AND mask has 1-bit rows of the same height, e.g. 4 bytes a row for 32 pixels.
        size_t maskBytes = folio::dib::RowBytes(p.width, 1) * size_t(p.height);
        // A 32 × 32 8-bit icon with 256 colours takes 40 + 1024 + 1024 + 128 = 2216 bytes.
        size_t imageBytes = 40 + 4 * p.palette.size() + p.pixels.size() + maskBytes;
        PutU16le(out, 0);
        PutU16le(out, 1);
        PutU16le(out, 1);
        PutU8(out, uint8_t(p.width == 256 ? 0 : p.width));
        PutU8(out, uint8_t(p.height == 256 ? 0 : p.height));
        // The colour count byte is 2 or 16 below 8 bits, 0 otherwise.
        PutU8(out, uint8_t(p.bitCount < 8 ? 1 << p.bitCount : 0));
        PutU8(out, 0);
        PutU16le(out, 1);
        PutU16le(out, uint16_t(p.bitCount));
        PutU32le(out, uint32_t(imageBytes));
        // The image data starts right after the directory, at 6 + 16 = 22.
        PutU32le(out, uint32_t(kDirectoryHeader + kEntrySize));
        PutU32le(out, 40);
        PutU32le(out, uint32_t(p.width));
        // Doubled height, as the reader halves it to leave room for the mask.
        PutU32le(out, uint32_t(p.height * 2));
        PutU16le(out, 1);
        PutU16le(out, uint16_t(p.bitCount));
        PutU32le(out, 0);
        PutU32le(out, uint32_t(p.pixels.size() + maskBytes));
        // Zero for both resolutions, colours used and important colours.
        for (int i = 0; i < 4; ++i) PutU32le(out, 0);
        for (const auto& q : p.palette) {
            PutU8(out, q.blue), PutU8(out, q.green), PutU8(out, q.red), PutU8(out, 0);
        }
        out.insert(out.end(), p.pixels.begin(), p.pixels.end());
        out.insert(out.end(), maskBytes, 0);  // every pixel opaque
        return true;
    }
};

}  // namespace

const Codec& IcoCodec() {
    static const IcoCodecImpl codec;
    return codec;
}

}  // namespace imagekit
