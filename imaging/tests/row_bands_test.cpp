// Operations whose rows are split over the cores give the same bytes as the
// single-thread loop, on a page-sized picture of every depth; and the band
// splitter itself covers every row once, in whole grains, and passes on a
// band's exception.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/row_bands.hpp"
#include "ops_test_support.hpp"

namespace pixmill::test {
namespace {

// Restores the threshold when a test ends.
class ThresholdGuard {
  public:
    ThresholdGuard() : saved_(RowBandsThreshold()) {}
    ~ThresholdGuard() { SetRowBandsThreshold(saved_); }

  private:
    uint64_t saved_;
};

// Rows of bytes that differ between neighbours; `low` keeps them in a narrow
// band of dark grays (a page the binarizer sharpens first).
UniqueHandle Page(int width, int height, int bitCount, bool low = false) {
    std::vector<folio::dib::RgbQuad> table;
    if (bitCount == 8) {
        table = GrayTable(256);
        if (!low) table[7] = {10, 200, 30, 0};  // one colour entry: an 8-bit palette picture
    } else if (bitCount != 24) {
        for (int i = 0; i < (1 << bitCount); ++i)
            table.push_back({uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 91), 0});
    }
    UniqueHandle dib = MakeDib(width, height, bitCount, table);
    const size_t rowBytes = Row(dib.get(), 0).size();
    std::vector<uint8_t> row(rowBytes);
    for (int r = 0; r < height; ++r) {
        for (size_t i = 0; i < rowBytes; ++i) {
            const uint32_t mixed =
                uint32_t(i) * 7919u + uint32_t(r) * 104729u + (uint32_t(i) ^ uint32_t(r)) * 31u;
            row[i] = low ? uint8_t(40 + (mixed >> 3) % 12) : uint8_t(mixed >> 2);
        }
        SetRow(dib.get(), r, row);
    }
    return dib;
}

struct Outcome {
    std::vector<uint8_t> bytes;  // empty when the call failed
    std::string error;
};

Outcome RunWith(const std::function<FolioHandle(FolioHandle)>& op, FolioHandle picture, uint64_t threshold) {
    SetRowBandsThreshold(threshold);
    UniqueHandle result(op(picture));
    return {result ? Bytes(result.get()) : std::vector<uint8_t>{}, LastError()};
}

TEST(RowBands, SplitOperationsMatchTheSingleThreadBytes) {
    ThresholdGuard guard;
    const std::pair<const char*, std::function<FolioHandle(FolioHandle)>> ops[] = {
        {"rotate 30 white", [](FolioHandle h) { return PXMImgRotate(h, 30.0f, 1); }},
        {"rotate -97.5 black", [](FolioHandle h) { return PXMImgRotate(h, -97.5f, 0); }},
        {"sharpen", [](FolioHandle h) { return PXMImgSharpen(h, 15); }},
        {"soften", [](FolioHandle h) { return PXMImgSoften(h, 8); }},
        {"gray", [](FolioHandle h) { return PXMImgGrayScale(h); }},
        {"binarize", [](FolioHandle h) { return PXMImgUnicolor(h); }},
        {"resample fast", [](FolioHandle h) { return PXMImgResample(h, 1201, 697, 1); }},
        {"resample bilinear", [](FolioHandle h) { return PXMImgResample(h, 900, 701, 0); }},
    };
    struct Picture {
        const char* name;
        UniqueHandle dib;
    };
    // A picture above the threshold (a page at 65 dpi) in every depth, and a dark
    // low-contrast one.
    Picture pictures[] = {
        {"24-bit", Page(760, 720, 24)}, {"gray", Page(760, 720, 8, true)},
        {"8-bit", Page(760, 720, 8)},   {"4-bit", Page(760, 720, 4)},
        {"1-bit", Page(760, 720, 1)},   {"dark 24-bit", Page(760, 720, 24, true)},
    };
    const uint64_t never = std::numeric_limits<uint64_t>::max();
    for (const auto& [opName, op] : ops) {
        for (const Picture& picture : pictures) {
            SCOPED_TRACE(std::string(opName) + " on " + picture.name);
            const Outcome single = RunWith(op, picture.dib.get(), never);
            const Outcome split = RunWith(op, picture.dib.get(), kDefaultRowBandsThreshold);
            EXPECT_EQ(split.error, single.error);
            EXPECT_TRUE(split.bytes == single.bytes);
        }
    }
    // A picture far below the threshold, split anyway: fewer rows than bands.
    UniqueHandle tiny = Page(23, 2, 24);
    for (const auto& [opName, op] : ops) {
        SCOPED_TRACE(std::string(opName) + " on 23 x 2");
        const Outcome single = RunWith(op, tiny.get(), never);
        const Outcome split = RunWith(op, tiny.get(), 0);
        EXPECT_TRUE(split.bytes == single.bytes);
    }
}

TEST(RowBands, EveryRowOnceInWholeGrains) {
    ThresholdGuard guard;
    SetRowBandsThreshold(0);
    const struct {
        int64_t rows, grain;
    } cases[] = {{1, 1}, {2, 1}, {1403, 1}, {1403, 64}, {64, 64}, {65, 64}, {7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, grain " + std::to_string(c.grain));
        std::vector<std::atomic<int>> seen(size_t(c.rows));
        std::mutex lock;
        std::vector<std::pair<int64_t, int64_t>> bands;
        ForRowBands(
            c.rows, 1,
            [&](int64_t first, int64_t last) {
                for (int64_t r = first; r < last; ++r) ++seen[size_t(r)];
                std::lock_guard<std::mutex> hold(lock);
                bands.emplace_back(first, last);
            },
            c.grain);
        for (const auto& n : seen) EXPECT_EQ(n.load(), 1);
        for (const auto& [first, last] : bands) {
            EXPECT_LT(first, last);
            EXPECT_EQ(first % c.grain, 0);
            if (last != c.rows) {
                EXPECT_EQ(last % c.grain, 0);
            }
        }
    }
}

TEST(RowBands, ABandsExceptionReachesTheCallerAfterEveryBand) {
    ThresholdGuard guard;
    SetRowBandsThreshold(0);
    std::atomic<int64_t> done{0};
    EXPECT_THROW(ForRowBands(1000, 1,
                             [&](int64_t first, int64_t last) {
                                 if (first == 0) throw std::runtime_error("band failed");
                                 done += last - first;
                             }),
                 std::runtime_error);
    // Every other band ran to its end before the call returned.
    int64_t firstBandRows = 1000;
    ForRowBands(1000, 1, [&](int64_t first, int64_t last) {
        if (first == 0) firstBandRows = last;
    });
    EXPECT_EQ(done.load(), 1000 - firstBandRows);
}

}  // namespace
}  // namespace pixmill::test
