// PXMImgResample(handle, newWidth, newHeight, fast): a copy at a new size.
//   fast                          nearest neighbour (what the document controls use)
//   slow, 24 bits, both shrinking area averaging with weights in thousandths
//   any other slow case           bilinear interpolation
// Scale factors are single-precision; rows stay in DIB order (bottom up).
#include <algorithm>
#include <cstring>
#include <vector>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/pixel_access.hpp"
#include "frame/row_bands.hpp"
#include "pixmill.h"

using namespace pixmill;

namespace {

struct Scale {
    float sx;  // oldWidth / newWidth
    float sy;  // oldHeight / newHeight
};

// Source column or row of destination position i: truncate(single(i × s)).
inline int32_t SourceIndex(int32_t i, float s) {
    float f = float(i) * s;
    return int32_t(f);
}

// Destination rows first .. last - 1.
void NearestNeighbour(const LockedDib& src, const LockedDib& dst, Scale scale, int32_t first, int32_t last) {
    const int32_t newWidth = dst.width();
    switch (src.bitCount()) {
        case 1:
            for (int32_t i = first; i < last; ++i) {
                const unsigned char* from = src.row(SourceIndex(i, scale.sy));
                unsigned char* to = dst.row(i);
                for (int32_t j = 0; j < newWidth; ++j) {
                    int32_t c = SourceIndex(j, scale.sx);
                    if ((from[c >> 3] >> (7 - (c & 7))) & 1) to[j >> 3] |= uint8_t(0x80u >> (j & 7));
                }
            }
            return;
        case 8:
            for (int32_t i = first; i < last; ++i) {
                const unsigned char* from = src.row(SourceIndex(i, scale.sy));
                unsigned char* to = dst.row(i);
                for (int32_t j = 0; j < newWidth; ++j) to[j] = from[SourceIndex(j, scale.sx)];
            }
            return;
        case 24:
            for (int32_t i = first; i < last; ++i) {
                const unsigned char* from = src.row(SourceIndex(i, scale.sy));
                unsigned char* to = dst.row(i);
                for (int32_t j = 0; j < newWidth; ++j) {
                    const unsigned char* p = from + 3 * size_t(SourceIndex(j, scale.sx));
                    unsigned char* q = to + 3 * size_t(j);
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
            }
            return;
        default: {  // 4 bits: through the pixel access layer
            PixelAccess in(src), out(dst);
            for (int32_t i = first; i < last; ++i) {
                int32_t r = SourceIndex(i, scale.sy);
                for (int32_t j = 0; j < newWidth; ++j)
                    out.WriteColor(j, i, in.ReadColor(SourceIndex(j, scale.sx), r));
            }
            return;
        }
    }
}

// The three channels of a colour value in the order blue, green, red.
struct Channels {
    int v[3];
};
Channels Split(ColorValue c) { return Channels{{BlueOf(c), GreenOf(c), RedOf(c)}}; }

Channels ReadChannels(const LockedDib& src, const PixelAccess& in, int32_t c, int32_t r) {
    if (src.bitCount() == 24) {
        const unsigned char* p = src.row(r) + 3 * size_t(c);
        return Channels{{p[0], p[1], p[2]}};
    }
    return Split(in.TableColor(in.ReadIndex(c, r)));
}

// Destination rows first .. last - 1.
void Bilinear(const LockedDib& src, const LockedDib& dst, Scale scale, int32_t first, int32_t last) {
    const int32_t oldWidth = src.width(), oldHeight = src.height();
    PixelAccess in(src), out(dst);
    for (int32_t i = first; i < last; ++i) {
        const float fy = float(i) * scale.sy;
        const int32_t r0 = int32_t(fy), r1 = std::min(r0 + 1, oldHeight - 1);
        const float wy = fy - float(r0);
        for (int32_t j = 0; j < dst.width(); ++j) {
            const float fx = float(j) * scale.sx;
            const int32_t c0 = int32_t(fx), c1 = std::min(c0 + 1, oldWidth - 1);
            const float wx = fx - float(c0);
            const Channels p00 = ReadChannels(src, in, c0, r0), p10 = ReadChannels(src, in, c1, r0);
            const Channels p01 = ReadChannels(src, in, c0, r1), p11 = ReadChannels(src, in, c1, r1);
            int value[3];
            for (int ch = 0; ch < 3; ++ch) {
                const float left = float((1.0 - wy) * p00.v[ch] + double(wy) * p01.v[ch]);
                const float right = float((1.0 - wy) * p10.v[ch] + double(wy) * p11.v[ch]);
                value[ch] = int((1.0 - wx) * left + double(wx) * right);
            }
            out.WriteColor(j, i, MakeColorValue(uint8_t(value[2]), uint8_t(value[1]), uint8_t(value[0])));
        }
    }
}

// Each destination pixel is the weighted mean of the source area it covers.
// Weights are thousandths of a pixel; R accumulates the destination row being
// built and N the next one, which receives the parts of source rows that fall
// across a row boundary. The accumulators are 64-bit: a large shrink factor
// (sx × sy above about 8400) would overflow 32-bit sums. Only sx and sy are
// single precision; norm, the boundaries xb and yb and the weights h and e are
// taken from them in double, so that no product is rounded to single (which
// made 1000 × 1.5 × 1.6666666 come out as 2500 instead of 2499).
void AreaAverage(const LockedDib& src, const LockedDib& dst, Scale scale) {
    const int32_t oldWidth = src.width(), oldHeight = src.height();
    const int32_t newWidth = dst.width(), newHeight = dst.height();
    const double sx = scale.sx, sy = scale.sy;
    const size_t length = 3 * size_t(newWidth) + 3;
    std::vector<int64_t> rowA(length, 0), rowB(length, 0);
    int64_t* R = rowA.data();
    int64_t* N = rowB.data();
    const int64_t norm = int64_t(1000.0 * sx * sy);
    auto out = [norm](int64_t sum) { return uint8_t(std::min<int64_t>(sum / norm, 255)); };

    double yb = sy - 1;
    int32_t v = 0;
    unsigned char* to = dst.row(0);
    for (int32_t y = 0; y < oldHeight; ++y) {
        const unsigned char* s = src.row(y);
        double xb = sx - 1;
        size_t a = 0;
        int32_t k = 0;
        // A destination boundary is passed at most newWidth times per row and
        // newHeight times in all, whatever the float steps accumulate to.
        if (double(y) < yb || v >= newHeight) {
            for (int32_t x = 0; x < oldWidth; ++x, s += 3) {
                if (double(x) < xb || k >= newWidth) {
                    for (int ch = 0; ch < 3; ++ch) R[a + ch] += 1000 * int64_t(s[ch]);
                } else {
                    const int64_t h = int64_t((double(x) - xb) * 1000.0);
                    for (int ch = 0; ch < 3; ++ch) {
                        R[a + ch] += (1000 - h) * s[ch];
                        R[a + 3 + ch] += h * s[ch];
                    }
                    a += 3, xb += sx, k += 1;
                }
            }
            continue;
        }
        const int64_t e = int64_t((double(y) - yb) * 1000.0);
        for (int32_t x = 0; x < oldWidth; ++x, s += 3) {
            if (double(x) < xb || k >= newWidth) {
                for (int ch = 0; ch < 3; ++ch) {
                    R[a + ch] += (1000 - e) * s[ch];
                    N[a + ch] += e * s[ch];
                }
            } else {
                const int64_t h = int64_t((double(x) - xb) * 1000.0);
                for (int ch = 0; ch < 3; ++ch) {
                    R[a] += (1000 - e) * (1000 - h) * s[ch] / 1000;
                    *to++ = out(R[a]);
                    N[a] += e * (1000 - h) * s[ch] / 1000;
                    R[a + 3] += (1000 - e) * h * s[ch] / 1000;
                    N[a + 3] = e * h * s[ch] / 1000;
                    a += 1;
                }
                xb += sx, k += 1;
            }
        }
        if (k < newWidth) {
            for (int ch = 0; ch < 3; ++ch) *to++ = out(R[a + ch]);
            a += 3;
        }
        std::swap(R, N);
        N[0] = N[1] = N[2] = 0;
        v += 1;
        if (v < newHeight) to = dst.row(v);
        yb += sy;
    }
    if (v < newHeight) {
        to = dst.row(v);
        for (size_t i = 0; i < 3 * size_t(newWidth); ++i) to[i] = out(R[i]);
    }
}

// biXPelsPerMeter and biYPelsPerMeter scaled so the physical size stays;
// clamped to the field's range when a large resolution grows with the size.
void ScaleResolution(const LockedDib& src, const LockedDib& dst) {
    auto header = dst.header();
    header.xPelsPerMeter = folio::dib::ClampedResolution(double(src.header().xPelsPerMeter) *
                                                         (double(dst.width()) / src.width()));
    header.yPelsPerMeter = folio::dib::ClampedResolution(double(src.header().yPelsPerMeter) *
                                                         (double(dst.height()) / src.height()));
    folio::dib::WriteHeader(dst.bytes(), header);
}

}  // namespace

extern "C" PXM_API FolioHandle PXMImgResample(FolioHandle handle, int newWidth, int newHeight, int fast) {
    return RunCall(FolioHandle{}, [&]() -> FolioHandle {
        if (newWidth <= 0 || newHeight <= 0) return Fail(kC1009ResampleRangeZero, FolioHandle{});
        if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
        LockedDib src(handle);
        if (!src || !src.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});

        folio::UniqueHandle result(CreateHandleLike(src, newWidth, newHeight));
        if (!result) return nullptr;  // short memory: no text
        LockedDib dst(result.get());
        if (!dst) return nullptr;
        ScaleResolution(src, dst);

        const int32_t oldWidth = src.width(), oldHeight = src.height();
        const Scale scale{float(double(oldWidth) / newWidth), float(double(oldHeight) / newHeight)};
        if (newWidth == oldWidth && newHeight == oldHeight)
            std::memcpy(dst.pixels(), src.pixels(), src.pixelBytes());
        else if (src.bitCount() == 24 && newWidth < oldWidth && newHeight < oldHeight && (fast & 0xFF) == 0)
            AreaAverage(src, dst, scale);  // rows carry sums into the next: one thread
        else
            // Every destination row is read from the source alone.
            ForRowBands(newHeight, uint64_t(newWidth) * uint64_t(newHeight),
                        [&](int64_t first, int64_t last) {
                            if ((fast & 0xFF) != 0)
                                NearestNeighbour(src, dst, scale, int32_t(first), int32_t(last));
                            else
                                Bilinear(src, dst, scale, int32_t(first), int32_t(last));
                        });
        return result.release();
    });
}
