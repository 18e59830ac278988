// PGX: the one-component raw format of the JPEG 2000 test suite. A text header
// "PG ML +8 640 480\n" (ML big-endian or LM little-endian samples, an optional
// sign, the bit depth 1..16, width, height), then one sample per pixel in 1 or 2
// bytes, top row first. Reads into 8-bit gray, scaling the depth to 0..255
// (signed samples offset by half the range). Writes 8-bit unsigned samples:
// gray pictures as they are, colour ones as their luminance.
#include <string>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotPgx = "not a PGX file";

struct PgxHeader {
    bool bigEndian = true, isSigned = false;
    int depth = 0;
    uint64_t width = 0, height = 0;
    size_t dataOffset = 0;
};

// Parses with a cursor `i` over the span. `peek` yields -1 past the end, so every scanning loop
// stops at the end of the file without its own bounds check. The format checks come before the
// depth and size checks, so a header that is both malformed and of a bad depth reports "not a PGX
// file".
bool ReadHeader(std::span<const uint8_t> file, PgxHeader& h, std::string& error) {
    size_t i = 0;
    auto peek = [&]() -> int { return i < file.size() ? file[i] : -1; };
    auto skipBlanks = [&] {
        while (peek() == ' ' || peek() == '\t') ++i;
    };
    // Needs at least one digit after the blanks and gives up once the value passes 2^32-1:
    // "4294967296" fails on its last digit. Only spaces and tabs separate the fields, so the whole
    // header must sit on one line.
    auto number = [&](uint64_t& value) {
        skipBlanks();
        if (peek() < '0' || peek() > '9') return false;
        value = 0;
        while (peek() >= '0' && peek() <= '9') {
            value = value * 10 + uint64_t(file[i++] - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        return true;
    };
    if (file.size() < 2 || file[0] != 'P' || file[1] != 'G') return error = kNotPgx, false;
    i = 2;
    skipBlanks();
    // Both bytes of the ML or LM marker must be present before they are compared.
    if (i + 2 > file.size()) return error = errors::kTruncated, false;
    if (file[i] == 'M' && file[i + 1] == 'L')
        h.bigEndian = true;
    else if (file[i] == 'L' && file[i + 1] == 'M')
        h.bigEndian = false;
    else
        return error = kNotPgx, false;
    i += 2;
    skipBlanks();
    // The sign is optional: '+' or no sign leaves the samples unsigned, '-' marks them signed.
    if (peek() == '+' || peek() == '-') h.isSigned = file[i++] == '-';
    uint64_t depth = 0;
    if (!number(depth) || !number(h.width) || !number(h.height)) return error = errors::kTruncated, false;
    while (peek() == ' ' || peek() == '\t' || peek() == '\r') ++i;
    if (peek() != '\n') return error = kNotPgx, false;
    // The newline was found at `i` < file.size(), so dataOffset never exceeds the file size, and
    // the subtraction in Decode cannot wrap.
    h.dataOffset = i + 1;
    if (depth < 1 || depth > 16) return error = errors::kBadDepth, false;
    h.depth = int(depth);
    if (h.width == 0 || h.height == 0) return error = errors::kNoPixels, false;
    // Keeping each side at or below 0x7FFFFFFF lets both fit the int32_t that Allocate takes. It
    // also keeps their product far from 64-bit overflow before the PixelLimit comparison.
    if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF || h.width * h.height > PixelLimit())
        return error = errors::kTooLarge, false;
    return true;
}

class PgxCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatPgx; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{'P', 'G'}, 2}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        PgxHeader h;
        return ReadHeader(file, h, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        PgxHeader h;
        if (!ReadHeader(file, h, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        // Depths 9 to 16 take two bytes per sample.
        const size_t sampleBytes = h.depth > 8 ? 2 : 1;
        // Dividing the bytes left, rather than multiplying the pixel count, avoids overflow. A 3×2
        // picture at depth 12 needs 12 bytes after the header.
        if ((file.size() - h.dataOffset) / sampleBytes < h.width * h.height)
            return error = errors::kTruncated, false;
        if (!p.Allocate(int32_t(h.width), int32_t(h.height), 8, error)) return false;
        SetGrayRamp(p);
        const uint8_t* data = file.data() + h.dataOffset;
        // The largest sample value, used as the divisor: depth 12 gives 4095.
        const int64_t range = (int64_t(1) << h.depth) - 1;
        // Half the range, added to shift signed samples into 0..range: depth 8 gives 128.
        const int64_t offset = h.isSigned ? int64_t(1) << (h.depth - 1) : 0;
        for (int32_t line = 0; line < p.height; ++line) {
            uint8_t* dst = p.row(p.height - 1 - line);
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* s = data + (size_t(line) * p.width + x) * sampleBytes;
                uint32_t raw = sampleBytes == 1 ? s[0]
                               : h.bigEndian    ? (s[0] << 8 | s[1])
                                                : (s[1] << 8 | s[0]);
                // Drops any bits above the declared depth.
                int64_t value = raw & uint32_t(range);
                if (h.isSigned && (value & offset)) value -= int64_t(1) << h.depth;  // two's complement
                value += offset;
                // Rounds to the nearest of 0..255. Depth 8 signed raw 0xFF becomes -1, then 127,
                // then (127·255+127)/255 = 127. Depth 12 value 2048 becomes (2048·255+2047)/4095 =
                // 128.
                dst[x] = uint8_t((value * 255 + range / 2) / range);
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings&, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        // The header always declares unsigned 8-bit samples; the ML marker makes no difference for
        // one-byte samples.
        std::string header = "PG ML +8 " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
        out.assign(header.begin(), header.end());
        std::vector<uint8_t> bgr(size_t(p.width) * 3);
        // Walks the picture rows from last to first so that the file gets its top row first.
        for (int32_t y = p.height - 1; y >= 0; --y) {
            RowToBgr(p, y, bgr.data());
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = &bgr[3 * size_t(x)];
                // Treats c[2], c[1] and c[0] as red, green and blue, with weights 0.299, 0.587 and
                // 0.114 and +500 for rounding. Equal channels v give (v·1000+500)/1000 = v, so
                // gray pixels pass through unchanged.
                out.push_back(uint8_t((c[2] * 299 + c[1] * 587 + c[0] * 114 + 500) / 1000));
            }
        }
        return true;
    }
};

}  // namespace

// Every call returns the same instance, built on the first call.
const Codec& PgxCodec() {
    static const PgxCodecImpl codec;
    return codec;
}

}  // namespace imagekit
