// BMP: Windows and OS/2 bitmaps. Reads 1, 4, 8 bits with their palette,
// 16 and 32 bits (plain or bit fields, alpha composed over white), 24 bits,
// RLE8 and RLE4. Writes 1, 4, 8 and 24 bits uncompressed with the resolution.
#include <cmath>
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

// Compression codes as the info header stores them; kRgb is also what a header too short to hold a
// code keeps.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kFileHeaderSize = 14;
constexpr const char* kNotBmp = "not a BMP file";

// Height keeps its sign, negative meaning the top row is stored first; core marks the 12-byte
// header, whose palette entries are three bytes.
struct BmpHeader {
    uint32_t headerSize = 0;
    int64_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t compression = kRgb;
    int32_t xPpm = 0, yPpm = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    size_t pixelOffset = 0;
    size_t paletteOffset = 0;
    bool core = false;
};

// A zero or negative resolution gives 0 dpi.
int PpmToDpi(int32_t ppm) { return ppm > 0 ? folio::dib::PelsPerMeterToDpi(ppm) : 0; }

bool ReadHeader(std::span<const uint8_t> file, BmpHeader& h, std::string& error) {
    ByteReader r(file);
    if (r.U8() != 'B' || r.U8() != 'M') return error = kNotBmp, false;
    r.Skip(8);
    h.pixelOffset = r.U32le();
    h.headerSize = r.U32le();
    if (r.failed()) return error = errors::kTruncated, false;
    // A 12-byte header holds 16-bit sizes; the height is read as signed, so a top-down core bitmap
    // is seen too.
    if (h.headerSize == 12) {
        h.core = true;
        h.width = r.U16le();
        h.height = int16_t(r.U16le());
        r.Skip(2);
        h.bitCount = r.U16le();
    } else if (h.headerSize >= 16 && h.headerSize <= 124) {
        h.width = int32_t(r.U32le());
        h.height = int32_t(r.U32le());
        r.Skip(2);
        h.bitCount = r.U16le();
        // Compression, resolution and colour count exist only from 40 bytes up; shorter headers
        // keep kRgb and 0 dpi.
        if (h.headerSize >= 40) {
            h.compression = r.U32le();
            r.Skip(4);
            h.xPpm = int32_t(r.U32le());
            h.yPpm = int32_t(r.U32le());
            h.colorsUsed = r.U32le();
            r.Skip(4);
            // A 64-byte header with code 3 or more is refused rather than read as bit fields.
            if (h.headerSize == 64 && h.compression >= kBitFields)
                return error = "unsupported BMP compression", false;
        }
    } else {
        return error = kNotBmp, false;
    }
    if (r.failed()) return error = errors::kTruncated, false;
    // Without separate masks the palette starts right after the header, e.g. at 14 + 40 = 54 for
    // an info header.
    h.paletteOffset = kFileHeaderSize + h.headerSize;
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        // Masks stand inside a V2+ header, or right behind a 40-byte one.
        ByteReader m(file, kFileHeaderSize + 40);
        // Four masks when the header reaches the alpha mask at 56 bytes or the code is alpha bit
        // fields, else three; behind a 40-byte header three masks push the palette 12 bytes on.
        int count = (h.headerSize >= 56 || h.compression == kAlphaBitFields) ? 4 : 3;
        for (int i = 0; i < count; ++i) h.masks[i] = m.U32le();
        if (m.failed()) return error = errors::kTruncated, false;
        if (h.headerSize == 40) h.paletteOffset += 4u * unsigned(count);
    } else if (h.headerSize >= 108 && h.bitCount == 32) {
        ByteReader m(file, kFileHeaderSize + 52);
        h.masks[3] = m.U32le();  // alpha mask of a V4/V5 header
    }
    if (h.width <= 0 || h.height == 0) return error = errors::kNoPixels, false;
    return true;
}

// One channel described by a bit mask, widened to 8 bits by repeating its
// bits (5-bit 10101 becomes 10101101) or narrowed to its top 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint32_t max = 0;
    // shift is the lowest set bit and bits the width up to the highest, so 0x03E0 gives shift 5,
    // max 31 and bits 5; a zero mask leaves all of them 0.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        max = mask >> shift;
        while (bits < 32 && (max >> bits) != 0) ++bits;
    }
    uint8_t Get(uint32_t pixel) const {
        if (max == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Wider than 8 bits keeps the top 8: a 10-bit 1023 becomes 255.
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t wide = v << (8 - bits);
        // Each pass copies the value into the next lower bits; a 1-bit 1 goes 10000000, 11000000
        // and on to 11111111, so the largest value always maps to 255.
        for (int filled = bits; filled < 8; filled += bits) wide |= wide >> bits;
        return uint8_t(wide);
    }
};

// Reads count/value pairs from the pixel offset; rows fill bottom first as the file stores them,
// and decoding stops at the top row, at an end-of-bitmap escape or on short data.
bool DecodeRle(std::span<const uint8_t> file, const BmpHeader& h, Picture& p, std::string& error) {
    ByteReader r(file, h.pixelOffset);
    int bits = h.compression == kRle8 ? 8 : 4;
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    // Pixels past the right edge or above the top row, from long runs or deltas, are dropped but
    // still advance x.
    auto put = [&](uint8_t index) {
        if (x < p.width && y < p.height) SetPixelIndex(p.row(int32_t(y)), int32_t(x), bits, index);
        ++x;
    };
    while (y < p.height) {
        uint8_t count = r.U8(), value = r.U8();
        if (r.failed()) return error = errors::kTruncated, false;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(bits == 8 ? value : uint8_t((i & 1) ? (value & 0x0F) : (value >> 4)));
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // Delta escape: the next two unsigned bytes move right and up, never back.
            x += r.U8();
            y += r.U8();
        } else {
            // Absolute mode: value literal indexes follow, one a byte for RLE8, two a byte for
            // RLE4.
            uint8_t byte = 0;
            for (int i = 0; i < value; ++i) {
                if (bits == 8) {
                    put(r.U8());
                } else {
                    if ((i & 1) == 0) byte = r.U8();
                    put((i & 1) ? (byte & 0x0F) : (byte >> 4));
                }
            }
            // Literal runs are padded to an even byte count: 5 RLE4 pixels take 3 bytes, so one
            // pad byte is skipped.
            size_t used = bits == 8 ? value : (value + 1u) / 2u;
            if (used & 1) r.U8();
            if (r.failed()) return error = errors::kTruncated, false;
        }
    }
    return true;
}

class BmpCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatBmp; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{'B', 'M'}, 2}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        BmpHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        BmpHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        bool rle = h.compression == kRle8 || h.compression == kRle4;
        bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
        // Plain compression takes any listed depth, RLE8 only 8 bits, RLE4 only 4, bit fields only
        // 16 and 32.
        bool depthOk =
            (h.compression == kRgb && (h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 ||
                                       h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32)) ||
            (h.compression == kRle8 && h.bitCount == 8) || (h.compression == kRle4 && h.bitCount == 4) ||
            (fields && (h.bitCount == 16 || h.bitCount == 32));
        if (!depthOk) return error = "unsupported BMP compression or bit depth", false;
        bool topDown = h.height < 0;
        // The RLE decoder fills rows bottom first only, so a negative height with RLE is refused.
        if (topDown && rle) return error = "damaged BMP file (top-down RLE)", false;
        int64_t height = topDown ? -h.height : h.height;
        if (h.width > INT32_MAX || height > INT32_MAX) return error = errors::kTooLarge, false;
        if (uint64_t(h.width) * uint64_t(height) > PixelLimit()) return error = errors::kTooLarge, false;
        // Uncompressed rows must all be in the file before anything is allocated for them.
        size_t stride = folio::dib::RowBytes(h.width, h.bitCount);
        // Dividing the bytes after the offset by the stride avoids overflowing stride × height:
        // 100 bytes at stride 12 hold 8 rows, so a 10-row image is refused.
        if (!rle &&
            (h.pixelOffset >= file.size() || (file.size() - h.pixelOffset) / stride < uint64_t(height)))
            return error = errors::kTruncated, false;
        if (!p.Allocate(int32_t(h.width), int32_t(height), h.bitCount <= 8 ? h.bitCount : 24, error))
            return false;
        p.xDpi = PpmToDpi(h.xPpm);
        p.yDpi = PpmToDpi(h.yPpm);

        if (h.bitCount <= 8) {
            // colorsUsed 0 means the whole palette; larger counts are capped so the loop stays
            // inside the picture's palette.
            size_t entries =
                h.colorsUsed == 0 ? p.palette.size() : std::min<size_t>(h.colorsUsed, p.palette.size());
            ByteReader r(file, h.paletteOffset);
            for (size_t i = 0; i < entries; ++i) {
                auto& q = p.palette[i];
                q.blue = r.U8(), q.green = r.U8(), q.red = r.U8();
                if (!h.core) r.U8();
            }
            if (r.failed()) return error = errors::kTruncated, false;
        }
        // Checked here as well because RLE files skipped the row-size check above.
        if (h.pixelOffset >= file.size()) return error = errors::kTruncated, false;
        if (rle) return DecodeRle(file, h, p, error);

        const uint8_t* data = file.data() + h.pixelOffset;
        if (h.bitCount <= 8 || h.bitCount == 24) {
            for (int32_t y = 0; y < p.height; ++y)
                std::memcpy(p.row(y), data + size_t(topDown ? p.height - 1 - y : y) * stride, p.rowBytes());
            return true;
        }
        uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
        // Plain 16-bit is 5-5-5 and plain 32-bit is 8-8-8, its top byte used only through a V4/V5
        // alpha mask.
        if (!fields) {
            if (h.bitCount == 16)
                masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
            else
                masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
        }
        Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(h.bitCount == 32 ? masks[3] : 0);
        int bytesPerPixel = h.bitCount / 8;
        auto pixelAt = [&](const uint8_t* s) {
            return bytesPerPixel == 2
                       ? uint32_t(s[0] | s[1] << 8)
                       : uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
        };
        // An alpha channel that is zero everywhere is a writer that left it unset.
        bool useAlpha = false;
        if (alpha.max != 0) {
            for (int64_t y = 0; y < height && !useAlpha; ++y)
                for (int32_t x = 0; x < p.width && !useAlpha; ++x)
                    useAlpha = alpha.Get(pixelAt(data + size_t(y) * stride + size_t(x) * 4)) != 0;
        }
        for (int32_t y = 0; y < p.height; ++y) {
            const uint8_t* src = data + size_t(topDown ? p.height - 1 - y : y) * stride;
            uint8_t* dst = p.row(y);
            for (int32_t x = 0; x < p.width; ++x) {
                uint32_t v = pixelAt(src + size_t(x) * bytesPerPixel);
                uint8_t a = useAlpha ? alpha.Get(v) : 255;
                dst[3 * x] = OverWhite(blue.Get(v), a);
                dst[3 * x + 1] = OverWhite(green.Get(v), a);
                dst[3 * x + 2] = OverWhite(red.Get(v), a);
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        // Pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette
        // entry: 8 bits with 256 entries start at 1078.
        size_t offset = kFileHeaderSize + 40 + 4 * p.palette.size();
        uint64_t total = offset + uint64_t(p.pixels.size());
        if (total > 0xFFFFFFFFu) return error = "image too large for a BMP file", false;
        out.reserve(size_t(total));
        PutU8(out, 'B');
        PutU8(out, 'M');
        PutU32le(out, uint32_t(total));
        PutU32le(out, 0);
        PutU32le(out, uint32_t(offset));
        PutU32le(out, 40);
        PutU32le(out, uint32_t(p.width));
        // A positive height declares bottom-up rows, the order the picture already holds, so the
        // pixels go out as one block.
        PutU32le(out, uint32_t(p.height));
        PutU16le(out, 1);
        PutU16le(out, uint16_t(p.bitCount));
        PutU32le(out, kRgb);
        PutU32le(out, uint32_t(p.pixels.size()));
        PutU32le(out, uint32_t(folio::dib::DpiToPelsPerMeter(p.xDpi)));
        PutU32le(out, uint32_t(folio::dib::DpiToPelsPerMeter(p.yDpi)));
        PutU32le(out, uint32_t(p.palette.size()));
        PutU32le(out, 0);
        for (const auto& q : p.palette) {
            // Each entry's reserved byte is written as 0 whatever the palette holds.
            PutU8(out, q.blue), PutU8(out, q.green), PutU8(out, q.red), PutU8(out, 0);
        }
        out.insert(out.end(), p.pixels.begin(), p.pixels.end());
        return true;
    }
};

}  // namespace

// One codec object, built on the first call and shared by every caller.
const Codec& BmpCodec() {
    static const BmpCodecImpl codec;
    return codec;
}

}  // namespace imagekit
