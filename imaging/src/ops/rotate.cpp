// PXMImgRotate(handle, angle, white): turns the picture clockwise by `angle`
// degrees (single precision) about its centre into a picture just large
// enough to hold it; uncovered area is white when `white` is nonzero, else
// black. 24-bit and gray 8-bit pictures are blended from the four nearest
// source pixels in eighths of a pixel; other depths take the nearest pixel.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/image_kind.hpp"
#include "frame/last_error.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

constexpr double kPi = 3.14159265358979;

// 16.16 fixed point: truncate(value * 65536 + 0.5).
int32_t FixedPoint(double value) { return static_cast<int32_t>(value * 65536.0 + 0.5); }

// Source position of a destination pixel, in half pixels scaled by 65536.
// Computed in 64 bits: the results are those of 32-bit arithmetic wherever
// that does not overflow, and stay right for pictures too large for it.
struct SourcePosition {
    int64_t column;  // sx
    int64_t row;     // sy
    int fx, fy;      // eighths of a pixel
};

class Rotation {
  public:
    Rotation(int width, int height, int newWidth, int newHeight, int32_t cosine, int32_t sine)
        : width_(width), height_(height), newWidth_(newWidth), newHeight_(newHeight), c_(cosine), s_(sine) {}

    SourcePosition At(int k, int j) const {
        int64_t dx = 2 * int64_t(k) - newWidth_, dy = 2 * int64_t(j) - newHeight_;
        int64_t x = dx * c_ - dy * s_ + (int64_t(width_) + 1) * 65536;
        int64_t y = dy * c_ + dx * s_ + (int64_t(height_) + 1) * 65536;
        return {(x >> 17) - 1, (y >> 17) - 1, int((x >> 14) & 7), int((y >> 14) & 7)};
    }
    bool Inside(const SourcePosition& p) const {
        return p.column >= 0 && p.row >= 0 && p.column < width_ && p.row < height_;
    }
    bool OnBorder(const SourcePosition& p) const {
        return p.column == 0 || p.row == 0 || p.column == width_ - 1 || p.row == height_ - 1;
    }

  private:
    int64_t width_, height_, newWidth_, newHeight_, c_, s_;
};

// Blends `channels` bytes per pixel of the 2x2 block at (sx, sy) with the
// weights (8 - fx)(8 - fy), fx(8 - fy), (8 - fx)fy, fx*fy, rounded: (sum + 32) >> 6.
void Blend(const LockedDib& source, const SourcePosition& p, int channels, unsigned char* out) {
    const unsigned char* low = source.row(int(p.row)) + p.column * channels;
    const unsigned char* high = source.row(int(p.row) + 1) + p.column * channels;
    const int w00 = (8 - p.fx) * (8 - p.fy), w10 = p.fx * (8 - p.fy), w01 = (8 - p.fx) * p.fy,
              w11 = p.fx * p.fy;
    for (int ch = 0; ch < channels; ++ch) {
        int sum = w00 * low[ch] + w10 * low[ch + channels] + w01 * high[ch] + w11 * high[ch + channels];
        out[ch] = uint8_t((sum + 32) >> 6);
    }
}

void RotateBlended(const LockedDib& source, const LockedDib& target, const Rotation& rotation, int channels,
                   uint8_t fill) {
    for (int j = 0; j < target.height(); ++j) {
        unsigned char* out = target.row(j);
        for (int k = 0; k < target.width(); ++k, out += channels) {
            SourcePosition p = rotation.At(k, j);
            if (!rotation.Inside(p)) {
                std::memset(out, fill, channels);
            } else if (rotation.OnBorder(p)) {
                std::memcpy(out, source.row(int(p.row)) + p.column * channels, channels);
            } else {
                Blend(source, p, channels, out);
            }
        }
    }
}

void RotateNearest(const LockedDib& source, const LockedDib& target, const Rotation& rotation, uint8_t fill) {
    const int bitCount = source.bitCount();
    for (int j = 0; j < target.height(); ++j) {
        unsigned char* out = target.row(j);
        for (int k = 0; k < target.width(); ++k) {
            SourcePosition p = rotation.At(k, j);
            uint32_t value = fill;
            if (rotation.Inside(p)) {
                const unsigned char* in = source.row(int(p.row));
                int64_t c = p.column;
                if (bitCount == 8)
                    value = in[c];
                else if (bitCount == 4)
                    value = (c & 1) ? in[c >> 1] & 0x0F : in[c >> 1] >> 4;
                else
                    value = (in[c >> 3] >> (7 - (c & 7))) & 1;
            }
            if (bitCount == 8)
                out[k] = uint8_t(value);
            else if (bitCount == 4)
                out[k >> 1] |= uint8_t((k & 1) ? value : value << 4);
            else
                out[k >> 3] |= uint8_t(value << (7 - (k & 7)));
        }
    }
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
        RotateBlended(source, target, rotation, bitCount / 8, whiteFill ? 255 : 0);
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
