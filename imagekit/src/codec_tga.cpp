// TGA (Truevision): colour-mapped (8-bit indices, 15/16/24/32-bit map entries),
// true colour (15/16, 24, 32 bits; alpha composed over white) and gray (8 bits),
// plain or run-length encoded, either row order. Writes 8-bit gray, 8-bit
// colour-mapped (1- and 4-bit pictures widen to 8) and 24-bit true colour,
// bottom-up; encode option 0 writes plain pixels, any other value RLE.
#include <algorithm>
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr size_t kHeaderSize = 18;
// The low three bits of the image type give the kind, and 8 marks RLE. Type 9 is therefore an RLE
// colour-mapped image and type 2 a plain true-colour one.
constexpr uint8_t kMapped = 1, kTrueColor = 2, kGray = 3, kRle = 8;
// Bits of the descriptor byte: 0x20 puts the first file line at the top, and 0x10 puts the first
// pixel of a line at the right.
constexpr uint8_t kTopDown = 0x20, kRightToLeft = 0x10;
constexpr const char* kNotTga = "not a TGA file";

struct TgaHeader {
    uint8_t idLength = 0, mapType = 0, imageType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0, height = 0;
    uint8_t pixelBits = 0, descriptor = 0;

    uint8_t kind() const { return imageType & 7; }
    bool rle() const { return (imageType & kRle) != 0; }
};

// TGA files carry no signature, so every header field must make sense.
bool ReadHeader(std::span<const uint8_t> file, TgaHeader& h, std::string& error) {
    ByteReader r(file);
    h.idLength = r.U8();
    h.mapType = r.U8();
    h.imageType = r.U8();
    h.mapFirst = r.U16le();
    h.mapLength = r.U16le();
    h.mapEntryBits = r.U8();
    r.Skip(4);  // origin
    h.width = r.U16le();
    h.height = r.U16le();
    h.pixelBits = r.U8();
    h.descriptor = r.U8();
    // A file shorter than 18 bytes leaves the reader failed, so it is refused as not TGA.
    if (r.failed()) return error = kNotTga, false;
    const uint8_t kind = h.kind();
    // Any image-type bit besides RLE and the kind, a map type above 1, or a kind outside 1..3
    // means the file is not TGA.
    if (h.mapType > 1 || (h.imageType & ~uint8_t(kRle | 7)) != 0 || kind < kMapped || kind > kGray)
        return error = kNotTga, false;
    if (h.width == 0 || h.height == 0) return error = errors::kNoPixels, false;
    bool depthOk = false;
    if (kind == kMapped)
        depthOk =
            h.mapType == 1 && h.pixelBits == 8 &&
            (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32);
    else if (kind == kTrueColor)
        depthOk = h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32;
    else
        depthOk = h.pixelBits == 8;
    if (!depthOk) return error = "unsupported TGA pixel depth", false;
    // A colour map may also come with gray or true-colour images. Its entries must still have a
    // known size, because the map is read past even though it is not used.
    if (h.mapType == 1 &&
        !(h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32))
        return error = "unsupported TGA colour map", false;
    return true;
}

// One pixel of 15/16/24/32 bits as blue, green, red, alpha.
struct Bgra {
    uint8_t b, g, r, a;
};
Bgra ReadColor(const uint8_t* p, int bits) {
    if (bits == 15 || bits == 16) {
        // 15- and 16-bit pixels hold 5 bits each of blue, green and red, lowest bits first. The
        // top bit is ignored and alpha is 255.
        unsigned v = p[0] | p[1] << 8;
        // Widening repeats the top bits in the low ones, so 31 becomes 255 and 16 becomes 132.
        auto scale = [](unsigned c) { return uint8_t((c << 3) | (c >> 2)); };
        return Bgra{scale(v & 0x1F), scale((v >> 5) & 0x1F), scale((v >> 10) & 0x1F), 255};
    }
    // 24- and 32-bit pixels are blue, green, red and, for 32 bits, alpha.
    return Bgra{p[0], p[1], p[2], bits == 32 ? p[3] : uint8_t(255)};
}

// Walks the pixel data (plain or RLE) in file order, handing each pixel's
// bytes to put(pixelNumber, bytes). Run packets may cross lines.
template <class Put>
bool ReadPixels(ByteReader& r, const TgaHeader& h, size_t bytesPerPixel, Put put, std::string& error) {
    const size_t total = size_t(h.width) * h.height;
    uint8_t pixel[4] = {0, 0, 0, 0};
    auto readPixel = [&] {
        for (size_t i = 0; i < bytesPerPixel; ++i) pixel[i] = r.U8();
        // A short read yields zeros, and the failed flag turns that into a truncation error.
        return !r.failed();
    };
    size_t n = 0;
    while (n < total) {
        if (!h.rle()) {
            if (!readPixel()) return error = errors::kTruncated, false;
            put(n++, pixel);
            continue;
        }
        // The low 7 bits hold count − 1, so a packet covers 1 to 128 pixels. With 0x80 set, the
        // packet is a run sharing one stored pixel; otherwise that many stored pixels follow.
        const uint8_t packet = r.U8();
        // A packet reaching past the last pixel is cut at the image's end: 0x85 with only 2 pixels
        // left writes just 2.
        const size_t count = std::min(size_t(packet & 0x7F) + 1, total - n);
        if (packet & 0x80) {
            if (!readPixel()) return error = errors::kTruncated, false;
            for (size_t i = 0; i < count; ++i) put(n++, pixel);
        } else {
            for (size_t i = 0; i < count; ++i) {
                if (!readPixel()) return error = errors::kTruncated, false;
                put(n++, pixel);
            }
        }
    }
    return true;
}

class TgaCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatTga; }
    // A TGA file has no magic; the image processing library takes 00 00 with
    // the extension .tga.
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0x00, 0x00}, 2}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        TgaHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        TgaHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        const bool trueColor = h.kind() == kTrueColor;
        // Reading starts after the 18-byte header and the image id; the colour map, if any, comes
        // first.
        ByteReader r(file, kHeaderSize + h.idLength);
        // Every 128 pixels take at least one byte, even run-length encoded.
        if (r.remaining() < size_t(h.width) * h.height / 128) return error = errors::kTruncated, false;
        // Colour-mapped and gray images both decode to 8-bit indices; only true colour becomes
        // 24-bit.
        if (!p.Allocate(h.width, h.height, trueColor ? 24 : 8, error)) return false;
        std::vector<Bgra> map;
        if (h.mapType == 1) {
            const size_t entryBytes = (h.mapEntryBits + 7u) / 8u;
            // The comparison is in whole entries: 100 bytes left with 3-byte entries hold at most
            // 33.
            if (r.remaining() / entryBytes < h.mapLength) return error = errors::kTruncated, false;
            map.resize(h.mapLength);
            for (auto& entry : map) {
                uint8_t raw[4] = {0, 0, 0, 0};
                for (size_t i = 0; i < entryBytes; ++i) raw[i] = r.U8();
                entry = ReadColor(raw, h.mapEntryBits);
            }
        }
        if (h.kind() == kMapped) {
            // Each entry goes to its index counted from mapFirst, so stored pixel values index the
            // palette directly. Entries beyond the palette are dropped.
            for (size_t i = 0; i < map.size() && h.mapFirst + i < p.palette.size(); ++i)
                p.palette[h.mapFirst + i] = folio::dib::RgbQuad{map[i].b, map[i].g, map[i].r, 0};
        } else if (h.kind() == kGray) {
            SetGrayRamp(p);
        }

        const size_t bytesPerPixel = (h.pixelBits + 7u) / 8u;
        const bool topDown = (h.descriptor & kTopDown) != 0, mirrored = (h.descriptor & kRightToLeft) != 0;
        // Alpha counts only for 32-bit true colour whose descriptor gives a nonzero number of
        // alpha bits in its low four bits.
        const bool hasAlpha = trueColor && h.pixelBits == 32 && (h.descriptor & 0x0F) != 0;
        // Alpha is kept per pixel in file order and composed only after all pixels have been read.
        std::vector<uint8_t> alpha(hasAlpha ? size_t(p.width) * size_t(p.height) : 0);
        auto put = [&](size_t n, const uint8_t* s) {
            const int32_t line = int32_t(n / p.width), column = int32_t(n % p.width);
            const int32_t x = mirrored ? p.width - 1 - column : column;
            // Rows are counted from the bottom, so a top-down file's first line goes to row height
            // − 1.
            uint8_t* dst = p.row(topDown ? p.height - 1 - line : line);
            if (!trueColor) {
                dst[x] = s[0];
                return;
            }
            Bgra c = ReadColor(s, h.pixelBits);
            dst[3 * x] = c.b, dst[3 * x + 1] = c.g, dst[3 * x + 2] = c.r;
            if (hasAlpha) alpha[n] = c.a;
        };
        if (!ReadPixels(r, h, bytesPerPixel, put, error)) return false;

        // Alpha that is zero everywhere is a writer that left it unset.
        if (hasAlpha && std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0; })) {
            // This repeats put's mapping from file order to the row and column where each pixel
            // was stored.
            for (size_t n = 0; n < alpha.size(); ++n) {
                const int32_t line = int32_t(n / p.width), column = int32_t(n % p.width);
                uint8_t* d = p.row(topDown ? p.height - 1 - line : line) +
                             3 * size_t(mirrored ? p.width - 1 - column : column);
                // For example, black at alpha 128 becomes 127 over white.
                for (int ch = 0; ch < 3; ++ch) d[ch] = OverWhite(d[ch], alpha[n]);
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        if (p.width > 0xFFFF || p.height > 0xFFFF) return error = "image too large for a TGA file", false;
        const bool trueColor = p.bitCount == 24;
        // Only 8-bit pictures with a gray-ramp palette are written as gray; 1- and 4-bit pictures
        // always get a colour map.
        const bool gray = p.bitCount == 8 && HasGrayRamp(p);
        const bool rle = settings.encodeOption != 0;
        const size_t bytesPerPixel = trueColor ? 3 : 1;

        PutU8(out, 0);                          // no image id
        PutU8(out, trueColor || gray ? 0 : 1);  // colour map
        PutU8(out, uint8_t((trueColor ? kTrueColor : gray ? kGray : kMapped) | (rle ? kRle : 0)));
        PutU16le(out, 0);
        // The map starts at entry 0 and holds the whole palette, with 24 bits per entry.
        PutU16le(out, uint16_t(trueColor || gray ? 0 : p.palette.size()));
        PutU8(out, trueColor || gray ? 0 : 24);
        PutU16le(out, 0);
        PutU16le(out, 0);
        PutU16le(out, uint16_t(p.width));
        PutU16le(out, uint16_t(p.height));
        PutU8(out, uint8_t(8 * bytesPerPixel));
        PutU8(out, 0);  // bottom-up, left to right, no alpha
        // Map entries go out as blue, green, red, matching the 24-bit entry size.
        if (!trueColor && !gray)
            for (const auto& q : p.palette) PutU8(out, q.blue), PutU8(out, q.green), PutU8(out, q.red);

        std::vector<uint8_t> line(size_t(p.width) * bytesPerPixel);
        for (int32_t y = 0; y < p.height; ++y) {
            // Row 0 is the bottom row, so lines go out bottom-up, as the descriptor byte says.
            const uint8_t* row = p.row(y);
            // 24-bit rows are copied as stored; 1- and 4-bit indices are widened to one byte each.
            if (trueColor)
                std::memcpy(line.data(), row, line.size());
            else
                for (int32_t x = 0; x < p.width; ++x) line[x] = PixelIndex(row, x, p.bitCount);
            if (rle)
                WriteRleLine(line, bytesPerPixel, out);
            else
                out.insert(out.end(), line.begin(), line.end());
        }
        return true;
    }

  private:
    // Runs of 2 or more equal pixels become run packets, the rest raw packets;
    // packets never cross a line.
    static void WriteRleLine(const std::vector<uint8_t>& line, size_t bpp, std::vector<uint8_t>& out) {
        const size_t count = line.size() / bpp;
        auto same = [&](size_t a, size_t b) { return std::memcmp(&line[a * bpp], &line[b * bpp], bpp) == 0; };
        size_t i = 0;
        while (i < count) {
            // A run stops at 128 pixels, the most one packet header can count.
            size_t run = 1;
            while (i + run < count && run < 128 && same(i, i + run)) ++run;
            if (run >= 2) {
                // The header is 0x80 | (run − 1), e.g. 0x84 for 5 pixels, and the pixel follows
                // once.
                PutU8(out, uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), line.begin() + i * bpp, line.begin() + (i + 1) * bpp);
                i += run;
                continue;
            }
            size_t raw = 1;
            // A raw packet stops before a pair of equal pixels so that the pair can start a run: A
            // B C C gives a raw packet of A B, then a run of two C.
            while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
                ++raw;
            PutU8(out, uint8_t(raw - 1));
            out.insert(out.end(), line.begin() + i * bpp, line.begin() + (i + raw) * bpp);
            i += raw;
        }
    }
};

}  // namespace

const Codec& TgaCodec() {
    static const TgaCodecImpl codec;
    return codec;
}

}  // namespace imagekit
