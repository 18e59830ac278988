// PCX (ZSoft). Reads 1 bit × 1–4 planes, 2 and 4 bits × 1 plane (4-bit
// palette pictures), 8 bits × 1 plane (the 256-colour palette at the end, or
// a gray ramp when it is missing) and 8 bits × 3 or 4 planes (24-bit; a
// fourth plane is alpha, composed over white); resolution from the header.
// Writes version 5 RLE: 1 bit × 1 plane, 4-bit pictures as 1 bit × 4 planes,
// 8 bits × 1 plane with the palette at the end, and 24-bit as 8 bits × 3 planes.
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotPcx = "not a PCX file";
constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteTrailer = 769;  // 0x0C and 256 RGB entries
constexpr uint8_t kPaletteMarker = 0x0C;
// So one input byte expands to at most 31.5 output bytes, and 32 bounds the decoded size. Example:
// 1,000 bytes after the header allow at most 32,000 decoded bytes.
constexpr uint64_t kMaxRunExpansion = 32;  // two RLE bytes give at most 63

// Fields of the 128-byte header. Width and height come from the inclusive window, and bytesPerLine
// counts one plane.
struct PcxHeader {
    int version = 0, encoding = 0, bitsPerPixel = 0, planes = 0;
    int32_t width = 0, height = 0;
    int xDpi = 0, yDpi = 0;
    size_t bytesPerLine = 0;
};

bool ReadHeader(std::span<const uint8_t> file, PcxHeader& h, std::string& error) {
    // Byte 0 must be 0x0A. Any version byte is accepted here, although the signature lists only
    // version 5.
    if (file.size() < kHeaderSize || file[0] != 0x0A) return error = kNotPcx, false;
    ByteReader r(file, 1);
    h.version = r.U8();
    h.encoding = r.U8();
    h.bitsPerPixel = r.U8();
    int xMin = r.U16le(), yMin = r.U16le(), xMax = r.U16le(), yMax = r.U16le();
    h.xDpi = r.U16le();
    h.yDpi = r.U16le();
    // Skips past the 16-colour palette (bytes 16..63) and a reserved byte to the plane count at 65
    // and bytes per line at 66.
    r.Seek(65);
    h.planes = r.U8();
    h.bytesPerLine = r.U16le();
    // Encodings 0 (raw) and 1 (RLE) are accepted. The window is inclusive: xMin 0 and xMax 639
    // give width 640.
    if (h.encoding > 1 || xMax < xMin || yMax < yMin) return error = kNotPcx, false;
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    return true;
}

// Depth of the picture a PCX layout turns into; 0 when unsupported.
int PictureDepth(const PcxHeader& h) {
    if (h.bitsPerPixel == 1 && h.planes == 1) return 1;
    // Example: 1 bit × 3 planes gives an 8-colour index in a 4-bit picture.
    if (h.bitsPerPixel == 1 && h.planes >= 2 && h.planes <= 4) return 4;
    if ((h.bitsPerPixel == 2 || h.bitsPerPixel == 4) && h.planes == 1) return 4;
    if (h.bitsPerPixel == 8 && h.planes == 1) return 8;
    if (h.bitsPerPixel == 8 && (h.planes == 3 || h.planes == 4)) return 24;
    return 0;
}

// A run of up to 63 equal bytes becomes a count byte (0xC0 | run) followed by the value. A lone
// byte of 0xC0 or more also needs a count of 1, or a reader would take it as a count. Example: 05
// 05 05 C7 becomes C3 05 C1 C7.
void EncodeRun(std::vector<uint8_t>& out, const uint8_t* line, size_t n) {
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
        if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
}

class PcxCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatPcx; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0x0A, 0x05}, 2}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        PcxHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        PcxHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        int depth = PictureDepth(h);
        if (depth == 0) return error = "unsupported PCX bit depth", false;
        // Each plane line must hold width × bitsPerPixel bits. Example: width 100 at 1 bit needs
        // at least 13 bytes per line.
        if ((uint64_t(h.width) * h.bitsPerPixel + 7) / 8 > h.bytesPerLine) return error = kNotPcx, false;
        if (uint64_t(h.width) * uint64_t(h.height) > PixelLimit()) return error = errors::kTooLarge, false;
        uint64_t lineBytes = uint64_t(h.bytesPerLine) * uint64_t(h.planes);
        uint64_t total = lineBytes * uint64_t(h.height);
        uint64_t available = file.size() - kHeaderSize;
        // Bounds the scan buffer by what the file could hold: raw data must all be present, and
        // RLE data may expand at most 32-fold.
        if (total > (h.encoding == 1 ? available * kMaxRunExpansion : available))
            return error = errors::kTruncated, false;
        if (!p.Allocate(h.width, h.height, depth, error)) return false;
        p.xDpi = h.xDpi;
        p.yDpi = h.yDpi;

        std::vector<uint8_t> scan;
        try {
            scan.resize(size_t(total));
        } catch (const std::bad_alloc&) {
            return error = errors::kNoMemory, false;
        }
        const uint8_t* in = file.data() + kHeaderSize;
        const uint8_t* end = file.data() + file.size();
        if (h.encoding == 0) {
            // total ≤ available was checked above, so the copy stays inside the file.
            std::memcpy(scan.data(), in, scan.size());
        } else {
            size_t filled = 0;
            // Runs fill one continuous buffer covering all lines and planes, so a run may cross a
            // line end.
            while (filled < scan.size() && in < end) {
                uint8_t b = *in++;
                size_t run = 1;
                if (b >= 0xC0) {
                    // Count 0 (byte 0xC0) writes nothing. A count byte at the very end stops
                    // decoding, which then reports truncation.
                    run = b & 0x3F;
                    if (in == end) break;
                    b = *in++;
                }
                // A run reaching past the buffer is cut short.
                run = std::min(run, scan.size() - filled);
                std::memset(scan.data() + filled, b, run);
                filled += run;
            }
            if (filled < scan.size()) return error = errors::kTruncated, false;
        }

        // Palette.
        if (depth == 8) {
            // The 256-colour palette is looked for in the last 769 bytes, wherever the image data
            // ended. at is used only after the size check.
            size_t at = file.size() - kPaletteTrailer;
            if (file.size() >= kHeaderSize + kPaletteTrailer && file[at] == kPaletteMarker) {
                // Stored as R, G, B; RgbQuad takes blue, green, red.
                for (int i = 0; i < 256; ++i)
                    p.palette[i] = folio::dib::RgbQuad{file[at + 3 + 3 * i], file[at + 2 + 3 * i],
                                                       file[at + 1 + 3 * i], 0};
            } else {
                SetGrayRamp(p);
            }
        } else if (depth <= 4) {
            // The header palette starts at byte 16 and holds up to 16 R, G, B triples, fewer when
            // the picture's palette is smaller.
            const uint8_t* headerPalette = file.data() + 16;
            size_t entries = std::min<size_t>(p.palette.size(), 16);
            bool allZero = true;
            for (size_t i = 0; i < 3 * entries; ++i) allZero = allZero && headerPalette[i] == 0;
            // A 1-bit file whose header palette is all zero gets white for index 1. Any other
            // palette is copied as stored.
            if (allZero && depth == 1) {
                p.palette[1] = folio::dib::RgbQuad{255, 255, 255, 0};
            } else {
                for (size_t i = 0; i < entries; ++i)
                    p.palette[i] = folio::dib::RgbQuad{headerPalette[3 * i + 2], headerPalette[3 * i + 1],
                                                       headerPalette[3 * i], 0};
            }
        }

        for (int32_t top = 0; top < h.height; ++top) {
            const uint8_t* line = scan.data() + size_t(top) * lineBytes;
            uint8_t* dst = p.row(h.height - 1 - top);
            // These layouts match the picture's packed rows, with the leftmost pixel in the high
            // bits, so whole row bytes are copied.
            if (depth == 1 || (depth == 8) || (depth == 4 && h.bitsPerPixel == 4)) {
                std::memcpy(dst, line, std::min(p.rowBytes(), size_t(h.bytesPerLine)));
            } else if (depth == 4) {
                for (int32_t x = 0; x < h.width; ++x) {
                    uint8_t index = 0;
                    if (h.bitsPerPixel == 2) {
                        // Four pixels per byte, leftmost in the top bits. Example: x = 5 reads
                        // byte 1, shifted right by 4.
                        index = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
                    } else {
                        // Plane n supplies bit n of the index. Example: x = 10 reads byte 1 of
                        // each plane, shifted right by 5.
                        for (int plane = 0; plane < h.planes; ++plane)
                            index |= uint8_t(((line[plane * h.bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1)
                                             << plane);
                    }
                    SetPixelIndex(dst, x, 4, index);
                }
            } else {
                for (int32_t x = 0; x < h.width; ++x) {
                    // Planes are consecutive red, green, blue (and alpha) lines of bytesPerLine
                    // bytes each. c = 0 (red) goes to dst byte 2 for BGR order.
                    uint8_t a = h.planes == 4 ? line[3 * h.bytesPerLine + x] : 255;
                    for (int c = 0; c < 3; ++c)
                        dst[3 * x + 2 - c] = OverWhite(line[c * h.bytesPerLine + x], a);
                }
            }
        }
        // A 1-bit row copied whole may carry padding bits past the width; they are harmless in a DIB.
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        if (p.width > 65535 || p.height > 65535) return error = "image too large for a PCX file", false;
        // 4-bit pictures are split into four 1-bit planes; 1- and 8-bit pictures use one plane,
        // and 24-bit pictures three.
        int bitsPerPixel = p.bitCount == 8 || p.bitCount == 24 ? 8 : 1;
        int planes = p.bitCount == 24 ? 3 : p.bitCount == 4 ? 4 : 1;
        size_t bytesPerLine = (size_t(p.width) * bitsPerPixel + 7) / 8;
        // Rounded up to an even count. Example: width 17 at 1 bit needs 3 bytes, which becomes 4.
        bytesPerLine += bytesPerLine & 1;
        out.assign(kHeaderSize, 0);
        // Marker 0A, version 5, RLE encoding and bits per pixel. xMin and yMin stay 0 from assign,
        // so the window ends at width − 1 and height − 1.
        out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = uint8_t(bitsPerPixel);
        auto put16 = [&](size_t at, int v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
        put16(8, p.width - 1);
        put16(10, p.height - 1);
        put16(12, std::clamp(p.xDpi, 0, 65535));
        put16(14, std::clamp(p.yDpi, 0, 65535));
        // Only pictures of up to 4 bits store their palette in the header, at byte 16.
        if (p.bitCount <= 4)
            for (size_t i = 0; i < p.palette.size(); ++i) {
                out[16 + 3 * i] = p.palette[i].red;
                out[17 + 3 * i] = p.palette[i].green;
                out[18 + 3 * i] = p.palette[i].blue;
            }
        out[65] = uint8_t(planes);
        put16(66, int(bytesPerLine));
        // Palette type 2 marks a gray palette and 1 a colour one.
        put16(68, HasGrayPalette(p) ? 2 : 1);

        std::vector<uint8_t> line(bytesPerLine);
        for (int32_t top = 0; top < p.height; ++top) {
            const uint8_t* row = p.row(p.height - 1 - top);
            for (int plane = 0; plane < planes; ++plane) {
                // Cleared for each plane so padding bytes and unset bits are zero.
                std::fill(line.begin(), line.end(), 0);
                if (p.bitCount == 1 || p.bitCount == 8) {
                    std::memcpy(line.data(), row, std::min(line.size(), p.rowBytes()));
                } else if (p.bitCount == 24) {
                    // Plane 0 takes red, which is byte 2 of each BGR pixel.
                    for (int32_t x = 0; x < p.width; ++x) line[x] = row[3 * x + 2 - plane];
                } else {
                    for (int32_t x = 0; x < p.width; ++x)
                        if ((PixelIndex(row, x, 4) >> plane) & 1) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
                }
                // Each plane line is compressed on its own, so no run crosses a line end.
                EncodeRun(out, line.data(), line.size());
            }
        }
        // 8-bit pictures get the trailer: marker 0x0C, then each palette entry as R, G, B.
        if (p.bitCount == 8) {
            out.push_back(kPaletteMarker);
            for (const auto& q : p.palette) out.insert(out.end(), {q.red, q.green, q.blue});
        }
        return true;
    }
};

}  // namespace

const Codec& PcxCodec() {
    // Built once on first call and shared; the codec has no fields.
    static const PcxCodecImpl codec;
    return codec;
}

}  // namespace imagekit
