// PNM (Netpbm): reads P1 and P4 bitmaps (1 is black), P2 and P5 gray maps,
// P3 and P6 colour pixmaps, plain or raw, with any maximum value up to 65535
// (two bytes a sample above 255). Writes P5 for pictures with a gray palette
// and P6 for everything else, maximum value 255.
#include <algorithm>
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotPnm = "not a PNM file";

// Reads the whitespace-separated header numbers, skipping # comments.
class HeaderReader {
  public:
    // The cursor starts past the magic. Decode also reuses this reader from dataOffset to read
    // plain samples.
    explicit HeaderReader(std::span<const uint8_t> file, size_t offset) : file_(file), pos_(offset) {}

    // A decimal number, or false (also for one above 65535 × 65535).
    bool Number(uint64_t& value) {
        // Skips whitespace and comments first, then needs at least one digit. It stops at the
        // first non-digit without consuming it.
        SkipSpace();
        if (pos_ >= file_.size() || !IsDigit(file_[pos_])) return false;
        value = 0;
        while (pos_ < file_.size() && IsDigit(file_[pos_])) {
            value = value * 10 + (file_[pos_++] - '0');
            // The cap keeps `value * 10` from overflowing and keeps width × height within 64 bits.
            if (value > 0xFFFFFFFFull) return false;
        }
        return true;
    }
    // A plain-format bit: one '0' or '1', spaces allowed between them or not.
    bool Bit(uint8_t& bit) {
        SkipSpace();
        // Each call consumes exactly one character, so "101" with no spaces yields three bits.
        if (pos_ >= file_.size() || (file_[pos_] != '0' && file_[pos_] != '1')) return false;
        bit = uint8_t(file_[pos_++] - '0');
        return true;
    }
    // The one whitespace byte that ends the header of a raw format.
    bool EndOfHeader() {
        // Does not skip comments or further whitespace: raw sample data may itself begin with a
        // byte equal to a whitespace code, and exactly one byte must be consumed.
        if (pos_ >= file_.size() || !IsSpace(file_[pos_])) return false;
        ++pos_;
        return true;
    }
    size_t position() const { return pos_; }

  private:
    static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
    static bool IsSpace(uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // A '#' runs to the end of its line, and the next pass consumes the line break as space.
    // Comments may therefore also appear between plain samples.
    void SkipSpace() {
        while (pos_ < file_.size()) {
            if (IsSpace(file_[pos_])) {
                ++pos_;
            } else if (file_[pos_] == '#') {
                while (pos_ < file_.size() && file_[pos_] != '\n' && file_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }
    std::span<const uint8_t> file_;
    size_t pos_;
};

struct PnmHeader {
    int kind = 0;  // 1..6
    // maxValue stays 1 for bitmaps, whose header has no maximum-value field.
    uint64_t width = 0, height = 0, maxValue = 1;
    size_t dataOffset = 0;
    bool raw() const { return kind >= 4; }
    bool bitmap() const { return kind == 1 || kind == 4; }
    bool color() const { return kind == 3 || kind == 6; }
};

bool ReadHeader(std::span<const uint8_t> file, PnmHeader& h, std::string& error) {
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6') return error = kNotPnm, false;
    h.kind = file[1] - '0';
    HeaderReader r(file, 2);
    if (!r.Number(h.width) || !r.Number(h.height)) return error = errors::kTruncated, false;
    // P1 and P4 have no maximum value to read.
    if (!h.bitmap() && !r.Number(h.maxValue)) return error = errors::kTruncated, false;
    if (h.width == 0 || h.height == 0) return error = errors::kNoPixels, false;
    // Same bounds as width and height elsewhere: each side fits int32_t, and the product cannot
    // overflow before it meets PixelLimit.
    if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF || h.width * h.height > PixelLimit())
        return error = errors::kTooLarge, false;
    if (h.maxValue == 0 || h.maxValue > 65535) return error = "unsupported PNM maximum value", false;
    // Raw formats need one whitespace byte after the last number. Plain formats start reading
    // samples right here, where SkipSpace handles the separator.
    if (h.raw() && !r.EndOfHeader()) return error = errors::kTruncated, false;
    h.dataOffset = r.position();
    return true;
}

// Maps 0..maxValue to 0..255 with rounding, clamping larger values to 255. For maxValue 1023 and v
// 512: (130560+511)/1023 = 128.
uint8_t ScaleSample(uint64_t value, uint64_t maxValue) {
    if (value >= maxValue) return 255;
    return uint8_t((value * 255 + maxValue / 2) / maxValue);
}

class PnmCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatPnm; }
    // Binary gray and colour maps only: the forms the image libraries recognise.
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{'P', '5'}, 2}, {{'P', '6'}, 2}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        PnmHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        PnmHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        const size_t channels = h.color() ? 3 : 1;
        const size_t sampleBytes = h.maxValue > 255 ? 2 : 1;
        const size_t remaining = file.size() - h.dataOffset;
        // Plain samples take at least one byte each (a bit) or two (a number and a space).
        const uint64_t samples = h.width * h.height * channels;
        // Lower bounds checked before allocating, so a short file fails early. Raw P4 of width 10
        // needs 2 bytes a row, and plain P2 of 3 samples needs 5 bytes, as in "1 2 3".
        const uint64_t needAtLeast = h.kind == 4   ? (h.width + 7) / 8 * h.height
                                     : h.raw()     ? samples * sampleBytes
                                     : h.kind == 1 ? samples
                                                   : samples * 2 - 1;
        if (remaining < needAtLeast) return error = errors::kTruncated, false;
        if (!p.Allocate(int32_t(h.width), int32_t(h.height), h.bitmap() ? 1 : h.color() ? 24 : 8, error))
            return false;
        if (h.bitmap()) {
            // In the file 1 means black. Index 0 is black and index 1 is white, and the loaded
            // bits are inverted to match.
            p.palette[0] = folio::dib::RgbQuad{0, 0, 0, 0};
            p.palette[1] = folio::dib::RgbQuad{255, 255, 255, 0};
        } else if (!h.color()) {
            SetGrayRamp(p);
        }

        const uint8_t* raw = file.data() + h.dataOffset;
        // One plain-text cursor carries on across all rows.
        HeaderReader plain(file, h.dataOffset);
        const size_t rawRowBytes = (h.width + 7) / 8;
        for (int32_t line = 0; line < p.height; ++line) {
            uint8_t* dst = p.row(p.height - 1 - line);
            if (h.kind == 4) {  // raw bits, 1 is black: invert into index 1 = white
                const uint8_t* src = raw + size_t(line) * rawRowBytes;
                for (size_t i = 0; i < rawRowBytes; ++i) dst[i] = uint8_t(~src[i]);
                // Zeroes the bits beyond the width in the last byte. For width 10, the rest is 2,
                // and 0xFF00 >> 2 truncated to 8 bits is 0xC0, which keeps the top two bits.
                if (p.width % 8 != 0) dst[rawRowBytes - 1] &= uint8_t(0xFF00 >> (p.width % 8));
                continue;
            }
            for (int32_t x = 0; x < p.width; ++x) {
                if (h.kind == 1) {
                    uint8_t bit = 0;
                    if (!plain.Bit(bit)) return error = errors::kTruncated, false;
                    SetPixelIndex(dst, x, 1, uint8_t(bit ^ 1));
                    continue;
                }
                uint8_t value[3] = {0, 0, 0};
                for (size_t c = 0; c < channels; ++c) {
                    uint64_t v = 0;
                    if (h.raw()) {
                        // Raw samples are counted from the start of the data: row, then pixel,
                        // then channel, each sample taking sampleBytes.
                        const size_t at = ((size_t(line) * p.width + x) * channels + c) * sampleBytes;
                        // Two-byte samples are big-endian.
                        v = sampleBytes == 2 ? uint64_t(raw[at]) << 8 | raw[at + 1] : raw[at];
                    } else if (!plain.Number(v)) {
                        return error = errors::kTruncated, false;
                    }
                    value[c] = ScaleSample(v, h.maxValue);
                }
                if (channels == 1) {
                    dst[x] = value[0];
                } else {
                    // The file's red-green-blue order becomes the picture's blue-green-red.
                    dst[3 * x] = value[2];
                    dst[3 * x + 1] = value[1];
                    dst[3 * x + 2] = value[0];
                }
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        // Only palette pictures can be written as P5; 24-bit ones always become P6.
        const bool gray = p.bitCount != 24 && HasGrayPalette(p);
        std::string header = std::string(gray ? "P5\n" : "P6\n") + std::to_string(p.width) + " " +
                             std::to_string(p.height) + "\n255\n";
        out.assign(header.begin(), header.end());
        const size_t lineBytes = size_t(p.width) * (gray ? 1 : 3);
        std::vector<uint8_t> bgr(size_t(p.width) * 3);
        // Goes from the last picture row to the first so that the file starts with the top row.
        for (int32_t y = p.height - 1; y >= 0; --y) {
            RowToBgr(p, y, bgr.data());
            const size_t at = out.size();
            out.resize(at + lineBytes);
            for (int32_t x = 0; x < p.width; ++x) {
                if (gray) {
                    // Takes the middle byte of each blue-green-red triple as the gray value.
                    out[at + x] = bgr[3 * x + 1];
                } else {
                    out[at + 3 * x] = bgr[3 * x + 2];
                    out[at + 3 * x + 1] = bgr[3 * x + 1];
                    out[at + 3 * x + 2] = bgr[3 * x];
                }
            }
        }
        return true;
    }
};

}  // namespace

const Codec& PnmCodec() {
    static const PnmCodecImpl codec;
    return codec;
}

}  // namespace imagekit
