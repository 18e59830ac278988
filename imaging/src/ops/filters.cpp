// PXMImgSharpen(handle, level) and PXMImgSoften(handle, level): one 3x3
// weighted filter over every pixel. Sharpen weighs the eight neighbours -1 and
// the centre `level` (15 unless level > 8); soften weighs the neighbours 1 and
// the centre `level` (8 unless level > -8). The weighted sum is divided by the
// sum of the weights and clamped to 0..255; positions outside the picture
// count as white. Palette pictures get the nearest table entry.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/pixel_access.hpp"
#include "frame/row_bands.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

struct Kernel {
    int64_t centre;
    int64_t neighbour;
    int64_t sum() const { return centre + 8 * neighbour; }
};

// The picture's rows as blue, green, red bytes with one white pixel on either
// side; rows outside the picture are all white.
class PaddedRows {
  public:
    explicit PaddedRows(const LockedDib& picture)
        : picture_(picture), stride_(size_t(picture.width() + 2) * 3) {
        if (picture.bitCount() != 24) {
            const folio::dib::RgbQuad* table = picture.table();
            for (uint32_t i = 0; i < picture.tableEntries(); ++i)
                colours_[i] = {table[i].blue, table[i].green, table[i].red};
        }
    }
    size_t stride() const { return stride_; }

    void Load(int row, unsigned char* out) const {
        std::fill(out, out + stride_, uint8_t(255));
        if (row < 0 || row >= picture_.height()) return;
        unsigned char* pixel = out + 3;
        const unsigned char* in = picture_.row(row);
        const int width = picture_.width();
        if (picture_.bitCount() == 24) {
            std::memcpy(pixel, in, size_t(width) * 3);
            return;
        }
        for (int x = 0; x < width; ++x, pixel += 3) {
            const auto& colour = colours_[IndexAt(in, x)];
            pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2];
        }
    }

  private:
    uint32_t IndexAt(const unsigned char* in, int x) const {
        switch (picture_.bitCount()) {
            case 1:
                return (in[x >> 3] >> (7 - (x & 7))) & 1;
            case 4:
                return (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
            default:
                return in[x];
        }
    }

    const LockedDib& picture_;
    size_t stride_;
    std::array<std::array<uint8_t, 3>, 256> colours_{};  // entries past the table read as black
};

// acc / sum (truncating toward zero), clamped to 0..255.
struct DividedQuotient {
    int64_t sum;
    uint8_t operator()(int64_t acc) const {
        return uint8_t(std::clamp<int64_t>(sum != 0 ? acc / sum : acc, 0, 255));
    }
};

// The same for a sum of 1..4096, without a division: acc is first clamped to
// 0 .. 256 sum - 1 (below 2^20; a quotient outside 0..255 clamps the same),
// then multiplied by ceil(2^40 / sum) and shifted. The reciprocal's error adds
// less than 2^-20, and the fraction of acc / sum stays at least 1 / sum >=
// 2^-12 below the next integer, so the quotient is exact.
struct ReciprocalQuotient {
    static constexpr int64_t kLargestSum = 4096;
    int64_t limit;        // 256 sum - 1
    uint64_t reciprocal;  // ceil(2^40 / sum)

    explicit ReciprocalQuotient(int64_t sum)
        : limit(256 * sum - 1), reciprocal(((uint64_t{1} << 40) + uint64_t(sum) - 1) / uint64_t(sum)) {}
    uint8_t operator()(int64_t acc) const {
        return uint8_t((uint64_t(std::clamp<int64_t>(acc, 0, limit)) * reciprocal) >> 40);
    }
};

// Filters rows first .. last - 1; the window starts with the rows around first.
template <class Quotient>
void FilterRows(const LockedDib& source, const LockedDib& target, const PaddedRows& rows, Kernel kernel,
                Quotient quotient, int first, int last) {
    const int width = source.width();
    const size_t stride = rows.stride();
    std::vector<unsigned char> window(3 * stride);  // rows y - 1, y, y + 1
    std::vector<int32_t> columnSums(stride);
    std::vector<unsigned char> filtered(size_t(width) * 3);
    unsigned char *below = window.data(), *centre = below + stride, *above = centre + stride;
    rows.Load(first - 1, below);
    rows.Load(first, centre);
    PixelAccess out(target);
    ColorValue lastColour = 0xFFFFFFFF;  // no colour value has the top byte set
    uint32_t lastIndex = 0;
    for (int y = first; y < last; ++y) {
        rows.Load(y + 1, above);
        for (size_t i = 0; i < stride; ++i) columnSums[i] = below[i] + centre[i] + above[i];
        for (size_t i = 3; i < stride - 3; ++i) {
            const int64_t middle = centre[i];
            const int64_t around = columnSums[i - 3] + columnSums[i] + columnSums[i + 3] - middle;
            filtered[i - 3] = quotient(kernel.centre * middle + kernel.neighbour * around);
        }
        if (source.bitCount() == 24) {
            std::memcpy(target.row(y), filtered.data(), filtered.size());
        } else {
            // The nearest table entry, looked up again only when the colour changes.
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &filtered[size_t(x) * 3];
                const ColorValue colour = MakeColorValue(p[2], p[1], p[0]);
                if (colour != lastColour) lastIndex = out.NearestEntry(colour), lastColour = colour;
                out.WriteIndex(x, y, lastIndex);
            }
        }
        std::swap(below, centre);  // the window moves up one row
        std::swap(centre, above);
    }
}

FolioHandle Filter(FolioHandle handle, Kernel kernel) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    folio::UniqueHandle result(CreateHandleLike(source, source.width(), source.height()));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());
    const int64_t sum = kernel.sum();
    const PaddedRows rows(source);
    // Each band reads the rows around its own: the output rows are independent.
    ForRowBands(source.height(), uint64_t(source.width()) * uint64_t(source.height()),
                [&](int64_t first, int64_t last) {
                    if (sum >= 1 && sum <= ReciprocalQuotient::kLargestSum)
                        FilterRows(source, target, rows, kernel, ReciprocalQuotient(sum), int(first),
                                   int(last));
                    else
                        FilterRows(source, target, rows, kernel, DividedQuotient{sum}, int(first), int(last));
                });
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgSharpen(FolioHandle handle, int level) {
    return RunCall(FolioHandle{}, [&] { return Filter(handle, Kernel{level > 8 ? level : 15, -1}); });
}

extern "C" PXM_API FolioHandle PXMImgSoften(FolioHandle handle, int level) {
    return RunCall(FolioHandle{}, [&] { return Filter(handle, Kernel{level > -8 ? level : 8, 1}); });
}
