// PXMImgUnicolor(handle): a new black-and-white 1-bit picture (table black,
// white) of a colour or gray page. The threshold is found by iteration over
// the gray histogram of the page's central region (margins and scanner borders
// left out); dark or low-contrast pages are sharpened first and their
// threshold raised toward the mean. Pixels brighter than the threshold are white.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/image_kind.hpp"
#include "frame/last_error.hpp"
#include "frame/row_bands.hpp"
#include "ops/luminance.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

constexpr int kMaxRounds = 100;

class GrayHistogram {
  public:
    std::array<int64_t, 256> counts{};
    int lowest = 255, highest = 0;

    // Adds the rows height/10 <= r < 9*height/10 and columns width/10 <= c < 9*width/10.
    void AddCentralRegion(const std::vector<uint8_t>& gray, int width, int height) {
        for (int r = height / 10; r < 9 * height / 10; ++r) {
            const uint8_t* row = gray.data() + size_t(r) * width;
            for (int c = width / 10; c < 9 * width / 10; ++c) {
                const int value = row[c];
                ++counts[value];
                if (value < lowest) lowest = value;
                if (value > highest) highest = value;
            }
        }
    }
    int64_t Total() const {
        int64_t total = 0;
        for (int64_t n : counts) total += n;
        return total;
    }
};

// Mean of the values first..last (integer division); false when none is counted.
bool ClassMean(const GrayHistogram& h, int first, int last, int64_t& mean) {
    int64_t weighted = 0, count = 0;
    for (int i = first; i <= last; ++i) weighted += i * h.counts[i], count += h.counts[i];
    if (count == 0) return false;
    mean = weighted / count;
    return true;
}

// Iterates t = (mean below + mean above) / 2 until it settles. In the first
// pass the value p itself belongs to neither class; in the second it belongs
// to the lower one. An empty class ends the iteration with threshold 0.
int IterativeThreshold(const GrayHistogram& h, bool secondPass) {
    int t = (h.lowest + h.highest) / 2, p = 0;
    for (int rounds = 0; p != t && rounds < kMaxRounds; ++rounds) {
        p = t;
        int64_t lowMean, highMean;
        if (!ClassMean(h, h.lowest, secondPass ? p : p - 1, lowMean) ||
            !ClassMean(h, p + 1, h.highest, highMean))
            return 0;
        t = int((lowMean + highMean) / 2);
    }
    return p;
}

struct Strength {
    int k, q;
};

Strength SharpeningStrength(int mean, int firstThreshold) {
    Strength s{14, 6};
    const int d = mean - firstThreshold;
    if (d >= 30) s = {15, 7};
    if (d >= 45) s.k += (2 * d) / 10, s.q = s.k - 8;
    if ((d >= 42 && firstThreshold > 160) || (d > 50 && firstThreshold > 150) ||
        (d > 60 && firstThreshold > 140))
        s = {10, 2};
    return s;
}

// Sharpens the inner pixels from a copy; the outermost rows and columns stay.
// The kernel leaves out the right-hand column; its weights still total 8.
void SharpenGray(std::vector<uint8_t>& gray, int width, int height, Strength s) {
    if (height < 3) return;
    const std::vector<uint8_t> copy = gray;
    auto at = [&](int c, int r) { return int(copy[size_t(r) * width + c]); };
    ForRowBands(height - 2, uint64_t(width) * uint64_t(height), [&](int64_t first, int64_t last) {
        for (int r = int(first) + 1; r < int(last) + 1; ++r) {
            for (int c = 1; c < width - 1; ++c) {
                const int value = (s.k * at(c, r) - 2 * at(c - 1, r - 1) - at(c, r - 1) - 2 * at(c - 1, r) -
                                   2 * at(c - 1, r + 1) - at(c, r + 1)) /
                                  s.q;
                gray[size_t(r) * width + c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    });
}

void FillGray(const LockedDib& source, int kind, std::vector<uint8_t>& gray) {
    const int width = source.width(), height = source.height(), bitCount = source.bitCount();
    std::array<uint8_t, 256> grayOfIndex{};
    if (bitCount != 24) {
        const folio::dib::RgbQuad* table = source.table();
        for (uint32_t i = 0; i < source.tableEntries(); ++i)
            grayOfIndex[i] =
                kind == PXM_KIND_GRAY ? uint8_t(i) : Luminance(table[i].blue, table[i].green, table[i].red);
    }
    ForRowBands(height, uint64_t(width) * uint64_t(height), [&](int64_t first, int64_t last) {
        for (int r = int(first); r < int(last); ++r) {
            const unsigned char* in = source.row(r);
            uint8_t* out = gray.data() + size_t(r) * width;
            if (bitCount == 24) {
                for (int x = 0; x < width; ++x, in += 3) out[x] = Luminance(in[0], in[1], in[2]);
            } else if (bitCount == 8) {
                for (int x = 0; x < width; ++x) out[x] = grayOfIndex[in[x]];
            } else {
                for (int x = 0; x < width; ++x)
                    out[x] = grayOfIndex[(x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4];
            }
        }
    });
}

FolioHandle Unicolor(FolioHandle handle) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    const int kind = source ? ImageKindOf(source) : PXM_KIND_OTHER;
    if (!source || kind < PXM_KIND_TRUECOLOR || kind > PXM_KIND_GRAY)
        return Fail(kC1002UnsupportedFormat, FolioHandle{});
    if (kind == PXM_KIND_BILEVEL || source.bitCount() == 1) return Fail(kC1015AlreadyBinary, FolioHandle{});
    const int width = source.width(), height = source.height();

    folio::UniqueHandle result(CreateHandleOfKind(width, height, PXM_KIND_BILEVEL));
    if (!result) return Fail(kC1003CreateHandleFail, FolioHandle{});
    LockedDib target(result.get());
    CopyResolution(source, target);

    std::vector<uint8_t> gray;
    try {
        gray.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        return Fail(kC1004AllocateFail, FolioHandle{});
    }
    FillGray(source, kind, gray);

    GrayHistogram h;
    h.AddCentralRegion(gray, width, height);
    const int firstThreshold = IterativeThreshold(h, false);

    // Mean and mean deviation over the whole histogram. A picture too narrow
    // or too low to have a central region counts as having mean and spread 0.
    int64_t weighted = 0;
    for (int i = 0; i < 256; ++i) weighted += i * h.counts[i];
    const int64_t total = h.Total();
    const int mean = total != 0 ? int(weighted / total) : 0;
    double deviation = 0;
    for (int i = 0; i < 256; ++i) deviation += double(h.counts[i]) * std::abs(i - mean);
    const double spread = total != 0 ? deviation / double(total) : 0;

    int threshold = firstThreshold;
    if (mean > 11 * spread || spread < 21) {  // a dark page, or one with little contrast
        SharpenGray(gray, width, height, SharpeningStrength(mean, firstThreshold));
        h.AddCentralRegion(gray, width, height);
        const int secondThreshold = IterativeThreshold(h, true);
        threshold = secondThreshold + std::max((mean - secondThreshold) / 3, 0);
        if (threshold >= 255) threshold = 255;
    }

    ForRowBands(height, uint64_t(width) * uint64_t(height), [&](int64_t first, int64_t last) {
        for (int r = int(first); r < int(last); ++r) {
            const uint8_t* in = gray.data() + size_t(r) * width;
            unsigned char* out = target.row(r);
            for (int x = 0; x < width; ++x)
                if (in[x] > threshold) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    });
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgUnicolor(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&] { return Unicolor(handle); });
}
