// Sun raster: depths 1 (no map: 1 is black), 8 (with an RGB map, or gray),
// 24 and 32 (blue-green-red, or red-green-blue in the RGB type; the pad byte
// of 32-bit pixels first), plain or byte-encoded (RLE with the 0x80 escape).
// Rows are padded to 16 bits, top row first. Writes the standard type without
// compression: 24-bit pictures as 24 bits, every palette picture as 8 bits with
// its colour map.
#include <algorithm>

#include "codec_support.hpp"

namespace imagekit {
namespace {

// Compared as a big-endian 32-bit word at offset 0.
constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kOld = 0, kStandard = 1, kByteEncoded = 2, kRgbOrder = 3;
constexpr uint32_t kNoMap = 0, kRgbMap = 1, kRawMap = 2;
// Eight 32-bit big-endian fields.
constexpr size_t kHeaderSize = 32;

// The caller must make sure that at+4 is at most b.size().
uint32_t Get32be(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void Put32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

struct RasHeader {
    // The header fields in file order, from offset 4 on.
    uint32_t width = 0, height = 0, depth = 0, length = 0, type = 0, mapType = 0, mapLength = 0;
};

bool ReadHeader(std::span<const uint8_t> file, RasHeader& h, std::string& error) {
    if (file.size() < kHeaderSize || Get32be(file, 0) != kMagic)
        return error = "not a Sun raster file", false;
    h.width = Get32be(file, 4);
    h.height = Get32be(file, 8);
    h.depth = Get32be(file, 12);
    h.length = Get32be(file, 16);
    h.type = Get32be(file, 20);
    h.mapType = Get32be(file, 24);
    h.mapLength = Get32be(file, 28);
    if (h.width == 0 || h.height == 0) return error = errors::kNoPixels, false;
    if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) return error = errors::kTooLarge, false;
    if (h.depth != 1 && h.depth != 8 && h.depth != 24 && h.depth != 32)
        return error = errors::kBadDepth, false;
    if (h.type != kOld && h.type != kStandard && h.type != kByteEncoded && h.type != kRgbOrder)
        return error = "unsupported Sun raster type", false;
    if (h.mapType > kRawMap) return error = "unsupported Sun raster colour map", false;
    // The colour map must fit in the file after the header. This keeps the subspan taken in Decode
    // in range, and the subtraction cannot wrap since size ≥ 32.
    if (h.mapLength > file.size() - kHeaderSize) return error = errors::kTruncated, false;
    return true;
}

// The pixel rows as stored (after undoing the byte encoding), at most `need` bytes.
bool ReadRows(std::span<const uint8_t> data, bool encoded, size_t need, std::vector<uint8_t>& rows,
              std::string& error) {
    // Unencoded data is copied as exactly `need` bytes; anything past that is ignored.
    if (!encoded) {
        if (data.size() < need) return error = errors::kTruncated, false;
        rows.assign(data.begin(), data.begin() + need);
        return true;
    }
    // A run takes 3 bytes for at most 256 output bytes.
    if (data.size() < need / 256) return error = errors::kTruncated, false;
    rows.clear();
    rows.reserve(need);
    size_t i = 0;
    // Expands until `need` bytes are produced and fails if the input ends first.
    while (rows.size() < need) {
        if (i >= data.size()) return error = errors::kTruncated, false;
        uint8_t b = data[i++];
        // Any byte other than 0x80 is a literal.
        if (b != 0x80) {
            rows.push_back(b);
            continue;
        }
        if (i >= data.size()) return error = errors::kTruncated, false;
        uint8_t count = data[i++];
        // 0x80 0x00 stands for one literal 0x80 byte.
        if (count == 0) {
            rows.push_back(0x80);
            continue;
        }
        if (i >= data.size()) return error = errors::kTruncated, false;
        uint8_t value = data[i++];
        // 0x80 n v gives n+1 copies of v, clipped to what is still needed: 0x80 0x04 0x07 gives
        // five 7s.
        rows.insert(rows.end(), std::min<size_t>(count + 1u, need - rows.size()), value);
    }
    return true;
}

class RasCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatRas; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0x59, 0xA6, 0x6A, 0x95}, 4}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        RasHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        RasHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        // Rows are padded to 16 bits. Width 10 at depth 1 gives 2 bytes, and width 3 at depth 24
        // gives (72+15)/16·2 = 10 bytes.
        const uint64_t stride = ((uint64_t(h.width) * h.depth + 15) / 16) * 2;
        // Checked before the rows are read, so an oversized header does not lead to a large
        // buffer.
        if (uint64_t(h.width) * h.height > PixelLimit()) return error = errors::kTooLarge, false;
        const uint64_t need = stride * h.height;
        std::vector<uint8_t> rows;
        // The pixel data starts after the header and the colour map.
        if (!ReadRows(file.subspan(kHeaderSize + h.mapLength), h.type == kByteEncoded, size_t(need), rows,
                      error))
            return false;
        // 32-bit pixels drop their pad byte and become 24-bit.
        const int bits = h.depth == 1 ? 1 : h.depth == 8 ? 8 : 24;
        if (!p.Allocate(int32_t(h.width), int32_t(h.height), bits, error)) return false;

        if (bits == 1) {
            p.palette[0] = folio::dib::RgbQuad{255, 255, 255, 0};  // 0 is white, 1 black
            p.palette[1] = folio::dib::RgbQuad{0, 0, 0, 0};
        } else if (bits == 8) {
            // Only an RGB map becomes the palette; raw maps and missing maps give a gray ramp. The
            // map is three planes: all reds, then all greens, then all blues. mapLength 768 gives
            // plane 256.
            const size_t entries = h.mapType == kRgbMap ? std::min<size_t>(h.mapLength / 3, 256) : 0;
            if (entries == 0) {
                SetGrayRamp(p);
            } else {
                const uint8_t* map = file.data() + kHeaderSize;
                const size_t plane = h.mapLength / 3;
                for (size_t i = 0; i < entries; ++i)
                    p.palette[i] = folio::dib::RgbQuad{map[2 * plane + i], map[plane + i], map[i], 0};
            }
        }
        const bool rgbOrder = h.type == kRgbOrder;
        for (int32_t line = 0; line < p.height; ++line) {
            const uint8_t* src = rows.data() + size_t(stride) * size_t(line);
            uint8_t* dst = p.row(p.height - 1 - line);
            if (bits != 24) {
                // 1- and 8-bit rows are copied as stored, up to the shorter of the file row and
                // the picture row.
                std::copy(src, src + std::min<size_t>(size_t(stride), p.rowBytes()), dst);
                continue;
            }
            // step is the bytes per pixel; 32-bit pixels skip their leading pad byte.
            const size_t step = h.depth / 8, skip = h.depth == 32 ? 1 : 0;
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* s = src + size_t(x) * step + skip;
                // The standard type already stores blue-green-red, matching the picture; the RGB
                // type swaps the outer two bytes.
                dst[3 * x] = rgbOrder ? s[2] : s[0];
                dst[3 * x + 1] = s[1];
                dst[3 * x + 2] = rgbOrder ? s[0] : s[2];
            }
        }
        if (bits == 1) {  // clear the padding bits the DIB row has beyond the width
            const int rest = p.width % 8;
            if (rest != 0)
                for (int32_t y = 0; y < p.height; ++y) p.row(y)[p.width / 8] &= uint8_t(0xFF00 >> rest);
            // Also zeroes whole bytes past the last pixel byte, which the row copy may have filled
            // with the file's padding.
            for (int32_t y = 0; y < p.height; ++y)
                std::fill(p.row(y) + (p.width + 7) / 8, p.row(y) + p.rowBytes(), uint8_t(0));
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        // Palette pictures of any depth are written with one 8-bit index per byte.
        const uint32_t depth = p.bitCount == 24 ? 24 : 8;
        const size_t stride = ((size_t(p.width) * depth + 15) / 16) * 2;
        const uint64_t length = uint64_t(stride) * uint64_t(p.height);
        // The length field is 32 bits wide.
        if (length > 0xFFFFFFFFu) return error = "image too large for a Sun raster file", false;
        const size_t entries = depth == 8 ? p.palette.size() : 0;
        Put32be(out, kMagic);
        Put32be(out, uint32_t(p.width));
        Put32be(out, uint32_t(p.height));
        Put32be(out, depth);
        Put32be(out, uint32_t(length));
        Put32be(out, kStandard);
        Put32be(out, entries ? kRgbMap : kNoMap);
        Put32be(out, uint32_t(3 * entries));
        // The map is written as three planes, the same layout Decode reads.
        for (const auto& q : p.palette) PutU8(out, q.red);
        for (const auto& q : p.palette) PutU8(out, q.green);
        for (const auto& q : p.palette) PutU8(out, q.blue);
        // Zero-filled once and reused: the padding bytes stay zero because each row overwrites
        // only its pixel bytes.
        std::vector<uint8_t> line(stride, 0);
        // Goes from the last picture row to the first so that the file starts with the top row.
        for (int32_t y = p.height - 1; y >= 0; --y) {
            const uint8_t* row = p.row(y);
            if (depth == 24)
                std::copy(row, row + size_t(p.width) * 3, line.begin());
            else
                for (int32_t x = 0; x < p.width; ++x) line[x] = PixelIndex(row, x, p.bitCount);
            out.insert(out.end(), line.begin(), line.end());
        }
        return true;
    }
};

}  // namespace

const Codec& RasCodec() {
    static const RasCodecImpl codec;
    return codec;
}

}  // namespace imagekit
