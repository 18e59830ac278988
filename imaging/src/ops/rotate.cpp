// PXMImgRotate(handle, angle, white): turns the picture clockwise by `angle`
// degrees (single precision) about its centre into a picture just large
// enough to hold it; uncovered area is white when `white` is nonzero, else
// black. 24-bit and gray 8-bit pictures are blended from the four nearest
// source pixels in eighths of a pixel; other depths take the nearest pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/image_kind.hpp"
#include "frame/last_error.hpp"
#include "frame/row_bands.hpp"
#include "imagekit/pixel_index.hpp"
#include "pixmill.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixmill {
namespace {

constexpr double kPi = 3.14159265358979;

// 16.16 fixed point: truncate(value * 65536 + 0.5).
int32_t FixedPoint(double value) { return static_cast<int32_t>(value * 65536.0 + 0.5); }

// Source position of a destination pixel, in half pixels scaled by 65536:
//   X = (2k - W') C - (2j - H') S + (W + 1) 65536
//   Y = (2j - H') C + (2k - W') S + (H + 1) 65536
// Computed in 64 bits: the results are those of 32-bit arithmetic wherever
// that does not overflow, and stay right for pictures too large for it.
// Along a row, each step of k adds 2C to X and 2S to Y.
struct Position {
    int64_t x, y;

    int64_t column() const { return (x >> 17) - 1; }  // sx
    int64_t row() const { return (y >> 17) - 1; }     // sy
    int fx() const { return int((x >> 14) & 7); }     // eighths of a pixel
    int fy() const { return int((y >> 14) & 7); }
};

class Rotation {
  public:
    Rotation(int width, int height, int newWidth, int newHeight, int32_t cosine, int32_t sine)
        : width_(width), height_(height), newWidth_(newWidth), newHeight_(newHeight), c_(cosine), s_(sine) {}

    // The position of destination pixel (k, j).
    Position At(int k, int j) const {
        const int64_t dx = 2 * int64_t(k) - newWidth_, dy = 2 * int64_t(j) - newHeight_;
        return {dx * c_ - dy * s_ + (width_ + 1) * 65536, dy * c_ + dx * s_ + (height_ + 1) * 65536};
    }
    void Step(Position& p) const { p.x += 2 * c_, p.y += 2 * s_; }

    bool Inside(int64_t column, int64_t row) const {
        return column >= 0 && row >= 0 && column < width_ && row < height_;
    }

  private:
    int64_t width_, height_, newWidth_, newHeight_, c_, s_;
};

// Calls span(j, kBegin, kEnd) for the destination in tiles of 64 x 64 pixels:
// along a destination row a turned picture walks across many source rows, and
// within a tile the source pixels it needs stay in cache. Bands of whole tile
// rows go to the cores (every destination pixel depends on the source alone).
template <class Span>
void ForEachTileRow(int width, int height, Span span) {
    constexpr int kTile = 64;
    ForRowBands(
        height, uint64_t(width) * uint64_t(height),
        [&](int64_t first, int64_t last) {
            for (int j0 = int(first); j0 < int(last); j0 += kTile)
                for (int k0 = 0; k0 < width; k0 += kTile)
                    for (int j = j0; j < std::min(j0 + kTile, int(last)); ++j)
                        span(j, k0, std::min(k0 + kTile, width));
        },
        kTile);
}

// The source rows and sizes as plain values, so that the pixel loop keeps
// them in registers (stores through the output bytes may alias any field it
// would otherwise read back from memory).
struct SourceRows {
    const unsigned char* bottom;  // row 0
    size_t rowBytes;
    int64_t width, height;
};

// The blend of one 24-bit pixel: the four weights (8 - fx)(8 - fy), fx(8 - fy),
// (8 - fx)fy and fx*fy on the 2x2 block whose lower left pixel is `low` and
// upper left `high`, each channel rounded as (sum + 32) >> 6.
#if defined(__SSE2__)
// Lanes 0-2 hold blue, green, red of the left pixel, lanes 3-5 the right one.
// A channel's sum is at most 64 * 255 + 32, so it fits a 16-bit lane.
struct alignas(16) RowWeights {
    __m128i lowRow, highRow;
};

// One entry per (fx, fy), at fy * 8 + fx: the weights of both rows, lane by lane.
std::array<RowWeights, 64> MakeRowWeights() {
    std::array<RowWeights, 64> table;
    for (short fy = 0; fy < 8; ++fy)
        for (short fx = 0; fx < 8; ++fx) {
            auto lanes = [&](short rowWeight) {
                const short left = short((8 - fx) * rowWeight), right = short(fx * rowWeight);
                return _mm_setr_epi16(left, left, left, right, right, right, 0, 0);
            };
            table[size_t(fy * 8 + fx)] = {lanes(short(8 - fy)), lanes(fy)};
        }
    return table;
}
const std::array<RowWeights, 64> kRowWeights = MakeRowWeights();

// Two neighbouring 24-bit pixels as eight 16-bit lanes (the last two zero).
inline __m128i PixelPair(const unsigned char* pixels) {
    // Exactly the six bytes, nothing past a row's end, read straight into
    // registers (a narrow store and a wide load back would stall).
    uint32_t first = 0;
    uint16_t last = 0;
    std::memcpy(&first, pixels, 4);
    std::memcpy(&last, pixels + 4, 2);
    const uint64_t bytes = uint64_t(first) | uint64_t(last) << 32;
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(bytes)), _mm_setzero_si128());
}

inline void Blend24(const unsigned char* low, const unsigned char* high, int fx, int fy, unsigned char* out) {
    const RowWeights& weights = kRowWeights[size_t(fy * 8 + fx)];
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(PixelPair(low), weights.lowRow),
                                _mm_mullo_epi16(PixelPair(high), weights.highRow));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 6));  // left plus right, in lanes 0-2
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(32)), 6);
    const uint32_t bgr = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    out[0] = uint8_t(bgr), out[1] = uint8_t(bgr >> 8), out[2] = uint8_t(bgr >> 16);
}
#endif

// The same blend for `channels` interleaved channels, one at a time.
template <int channels>
inline void BlendChannels(const unsigned char* low, const unsigned char* high, int fx, int fy,
                          unsigned char* out) {
    const int w00 = (8 - fx) * (8 - fy), w10 = fx * (8 - fy), w01 = (8 - fx) * fy, w11 = fx * fy;
    for (int ch = 0; ch < channels; ++ch) {
        const int sum = w00 * low[ch] + w10 * low[ch + channels] + w01 * high[ch] + w11 * high[ch + channels];
        out[ch] = uint8_t((sum + 32) >> 6);
    }
}

// One run of `count` destination pixels from position p on.
// 24-bit (3 channels) and gray 8-bit (1 channel) pictures: pixels over the
// source border are copied; inner ones blend the 2x2 block at (sx, sy) with
// the weights (8 - fx)(8 - fy), fx(8 - fy), (8 - fx)fy, fx*fy, rounded:
// (sum + 32) >> 6. Row sy + 1 is the next row up.
template <int channels>
void BlendRun(const SourceRows source, Position p, const int64_t stepX, const int64_t stepY,
              unsigned char* out, int count, const uint8_t fill) {
    // Inner pixels: 1 <= sx <= width - 2 and 1 <= sy <= height - 2, tested as
    // one unsigned comparison each (a negative difference wraps to a huge one).
    const uint64_t innerWidth = uint64_t(std::max<int64_t>(source.width - 2, 0));
    const uint64_t innerHeight = uint64_t(std::max<int64_t>(source.height - 2, 0));
    for (int i = 0; i < count; ++i, out += channels, p.x += stepX, p.y += stepY) {
        const int64_t column = p.column(), row = p.row();
        if (uint64_t(column - 1) < innerWidth && uint64_t(row - 1) < innerHeight) {
            const unsigned char* low =
                source.bottom + size_t(row) * source.rowBytes + size_t(column) * channels;
            const unsigned char* high = low + source.rowBytes;
#if defined(__SSE2__)
            if constexpr (channels == 3) {
                Blend24(low, high, p.fx(), p.fy(), out);
                continue;
            }
#endif
            BlendChannels<channels>(low, high, p.fx(), p.fy(), out);
        } else if (uint64_t(column) < uint64_t(source.width) && uint64_t(row) < uint64_t(source.height)) {
            const unsigned char* low =
                source.bottom + size_t(row) * source.rowBytes + size_t(column) * channels;
            for (int ch = 0; ch < channels; ++ch) out[ch] = low[ch];
        } else {
            for (int ch = 0; ch < channels; ++ch) out[ch] = fill;
        }
    }
}

template <int channels>
void RotateBlended(const LockedDib& source, const LockedDib& target, const Rotation& rotation, uint8_t fill) {
    const SourceRows rows{source.row(0), source.rowBytes(), source.width(), source.height()};
    Position step{0, 0};
    rotation.Step(step);
    ForEachTileRow(target.width(), target.height(), [&](int j, int kBegin, int kEnd) {
        BlendRun<channels>(rows, rotation.At(kBegin, j), step.x, step.y,
                           target.row(j) + size_t(kBegin) * channels, kEnd - kBegin, fill);
    });
}

// Other depths: the index of pixel (sx, sy), packed high nibble first or
// most significant bit first (tile edges fall on whole bytes).
void RotateNearest(const LockedDib& source, const LockedDib& target, const Rotation& rotation, uint8_t fill) {
    const int bitCount = source.bitCount();
    ForEachTileRow(target.width(), target.height(), [&](int j, int kBegin, int kEnd) {
        unsigned char* out = target.row(j);
        Position p = rotation.At(kBegin, j);
        for (int k = kBegin; k < kEnd; ++k, rotation.Step(p)) {
            const int64_t c = p.column(), r = p.row();
            uint32_t value = fill;
            if (rotation.Inside(c, r)) {
                const unsigned char* in = source.row(int32_t(r));
                if (bitCount == 8)
                    value = in[c];
                else if (bitCount == 4)
                    value = imagekit::IndexAt<4>(in, size_t(c));
                else
                    value = imagekit::IndexAt<1>(in, size_t(c));
            }
            if (bitCount == 8)
                out[k] = uint8_t(value);
            else if (bitCount == 4)
                out[k >> 1] |= uint8_t((k & 1) ? value : value << 4);
            else
                out[k >> 3] |= uint8_t(value << (7 - (k & 7)));
        }
    });
}

FolioHandle Rotate(FolioHandle handle, float angle, int white) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    const int width = source.width(), height = source.height(), bitCount = source.bitCount();

    if (std::fabs(double(angle)) < 0.01) {
        folio::UniqueHandle copy(CreateHandleLike(source, width, height));
        if (!copy) return Fail(kC1004AllocateFail, FolioHandle{});
        LockedDib target(copy.get());
        std::memcpy(target.row(0), source.row(0), source.rowBytes() * size_t(height));
        return copy.release();
    }

    const double theta = double(angle) * kPi / 180.0;
    const int32_t c = FixedPoint(std::cos(theta)), s = FixedPoint(std::sin(theta));
    const int64_t absC = std::llabs(c), absS = std::llabs(s);
    const int64_t newWidth = (width * absC + height * absS + 32768) >> 16;
    const int64_t newHeight = (height * absC + width * absS + 32768) >> 16;
    folio::UniqueHandle result;
    if (newWidth > 0 && newHeight > 0 && newWidth <= INT32_MAX && newHeight <= INT32_MAX)
        result.reset(CreateHandleLike(source, int32_t(newWidth), int32_t(newHeight)));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());

    const bool whiteFill = (white & 0xFF) != 0;
    const Rotation rotation(width, height, int(newWidth), int(newHeight), c, s);
    const bool gray8 = bitCount == 8 && IsGrayTable(source.table(), source.tableEntries());
    if (bitCount == 24 || gray8) {
        if (bitCount == 24)
            RotateBlended<3>(source, target, rotation, whiteFill ? 255 : 0);
        else
            RotateBlended<1>(source, target, rotation, whiteFill ? 255 : 0);
    } else {
        const uint8_t fill = !whiteFill ? 0 : bitCount == 8 ? 255 : bitCount == 4 ? 15 : 1;
        RotateNearest(source, target, rotation, fill);
    }
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgRotate(FolioHandle handle, float angle, int white) {
    return RunCall(FolioHandle{}, [&] { return Rotate(handle, angle, white); });
}
