// Resampling: nearest neighbour, area averaging, bilinear interpolation.
#include <gtest/gtest.h>

#include "frame/last_error.hpp"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

// A 24-bit picture whose pixel (x, r) is (x, r, 100 + x + 10r).
folio::UniqueHandle Numbered(int32_t width, int32_t height) {
    auto dib = MakeDib(width, height, 24);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t x = 0; x < width; ++x)
            SetPixel24(dib.get(), x, r, Bgr{uint8_t(x), uint8_t(r), uint8_t(100 + x + 10 * r)});
    return dib;
}

folio::UniqueHandle Resample(FolioHandle source, int width, int height, int fast) {
    folio::UniqueHandle result(PXMImgResample(source, width, height, fast));
    EXPECT_TRUE(result);
    if (result) {
        EXPECT_STREQ(PXMGetLastErrorInfo(), "");
    }
    return result;
}

TEST(ResampleFast, HalvingTakesEverySecondPixel) {
    auto source = Numbered(4, 4);
    auto half = Resample(source.get(), 2, 2, 1);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Pixel24(half.get(), x, r), Pixel24(source.get(), 2 * x, 2 * r));
}

TEST(ResampleFast, GrowingRepeatsColumnsAtEachDepth) {
    // fx = 0, 0.6, 1.2, 1.8, 2.4 → source columns 0, 0, 1, 1, 2.
    auto eight = MakeDib(3, 1, 8, GrayTable(256));
    SetRow(eight.get(), 0, {10, 20, 30, 0});
    auto five = Resample(eight.get(), 5, 1, 1);
    EXPECT_EQ(Row(five.get(), 0), (std::vector<uint8_t>{10, 10, 20, 20, 30, 0, 0, 0}));

    auto one = MakeDib(3, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    SetRow(one.get(), 0, {0b10100000, 0, 0, 0});
    auto oneWide = Resample(one.get(), 5, 1, 1);
    EXPECT_EQ(Row(oneWide.get(), 0)[0], 0b11001000);

    auto four = MakeDib(3, 1, 4, GrayTable(16));
    SetRow(four.get(), 0, {0x12, 0x30, 0, 0});
    auto fourWide = Resample(four.get(), 5, 1, 1);
    EXPECT_EQ(Row(fourWide.get(), 0), (std::vector<uint8_t>{0x11, 0x22, 0x30, 0}));

    auto colour = Numbered(3, 1);
    auto colourWide = Resample(colour.get(), 5, 1, 1);
    const int columns[] = {0, 0, 1, 1, 2};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(Pixel24(colourWide.get(), j, 0), Pixel24(colour.get(), columns[j], 0));
}

TEST(Resample, SameSizeIsAnIdenticalCopyAndTheSourceStays) {
    auto source = Numbered(5, 3);
    auto before = Bytes(source.get());
    for (int fast : {0, 1, 0x100}) {
        auto copy = Resample(source.get(), 5, 3, fast);
        EXPECT_EQ(Bytes(copy.get()), before);
    }
    auto smaller = Resample(source.get(), 2, 2, 0);
    EXPECT_EQ(Bytes(source.get()), before);
}

TEST(ResampleSlow, AreaAveragingOfWholeBlocksIsTheirMeanRoundedDown) {
    auto source = Numbered(4, 4);
    // Block (0,0) then sums to blue 0+1+0+3, green 0+0+1+3, red 100+101+110+3.
    SetPixel24(source.get(), 1, 1, Bgr{3, 3, 3});
    auto half = Resample(source.get(), 2, 2, 0);
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 2; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    Bgr p = Pixel24(source.get(), 2 * x + dx, 2 * r + dy);
                    sum[0] += p.b, sum[1] += p.g, sum[2] += p.r;
                }
            EXPECT_EQ(Pixel24(half.get(), x, r),
                      (Bgr{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)}))
                << x << "," << r;
        }
    }
    EXPECT_EQ(Pixel24(half.get(), 0, 0), (Bgr{1, 1, 78}));
}

TEST(ResampleSlow, AreaAveragingKeepsAPlainColourPlain) {
    // Uneven factors split pixels across boundaries; a large shrink
    // (200 × 200 → 2 × 2, weights summing past 2^31) must not overflow.
    struct Case {
        int fromW, fromH, toW, toH;
    };
    for (auto c : {Case{7, 5, 3, 2}, Case{10, 10, 3, 3}, Case{200, 200, 2, 2}, Case{1001, 3, 1000, 2}}) {
        auto source = MakeDib(c.fromW, c.fromH, 24);
        for (int r = 0; r < c.fromH; ++r)
            for (int x = 0; x < c.fromW; ++x) SetPixel24(source.get(), x, r, Bgr{255, 128, 7});
        auto small = Resample(source.get(), c.toW, c.toH, 0);
        for (int r = 0; r < c.toH; ++r)
            for (int x = 0; x < c.toW; ++x) {
                Bgr p = Pixel24(small.get(), x, r);
                EXPECT_GE(p.b, 254) << c.fromW << "→" << c.toW << " at " << x << "," << r;
                EXPECT_NEAR(p.g, 128, 1);
                EXPECT_NEAR(p.r, 7, 1);
            }
    }
}

TEST(ResampleSlow, PaletteGrowthBlendsThenSnapsToTheTable) {
    std::vector<folio::dib::RgbQuad> table(256, {0, 0, 0, 0});
    table[1] = {255, 255, 255, 0};
    table[2] = {120, 120, 120, 0};
    auto source = MakeDib(2, 1, 8, table);
    SetRow(source.get(), 0, {0, 1, 0, 0});
    // fx = 0, 0.5, 1, 1.5: black, the blend 127 (nearest: entry 2), white, white.
    auto wide = Resample(source.get(), 4, 1, 0);
    EXPECT_EQ(Row(wide.get(), 0), (std::vector<uint8_t>{0, 2, 1, 1}));
}

TEST(ResampleSlow, GrowingOneWayIsBilinear) {
    auto source = MakeDib(2, 4, 24);
    for (int r = 0; r < 4; ++r) SetPixel24(source.get(), 1, r, Bgr{200, 100, 50});
    auto result = Resample(source.get(), 4, 2, 0);
    const Bgr expected[] = {{0, 0, 0}, {100, 50, 25}, {200, 100, 50}, {200, 100, 50}};
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(Pixel24(result.get(), j, r), expected[j]) << j;
}

TEST(Resample, ResolutionFollowsThePhysicalSize) {
    auto source = Numbered(8, 8);
    PXMImgInfo info{};
    info.xDPI = info.yDPI = 300;
    ASSERT_EQ(PXMSetImgInfo(source.get(), &info), 1);
    auto half = Resample(source.get(), 4, 8, 1);
    auto header = Header(half.get());
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.sizeImage, 12u * 8);
    EXPECT_EQ(header.xPelsPerMeter, 5905);  // 11811 / 2, truncated: 150 dpi
    EXPECT_EQ(header.yPelsPerMeter, 11811);
    PXMImgInfo out{};
    ASSERT_EQ(PXMGetImgInfo(half.get(), &out), 1);
    EXPECT_EQ(out.xDPI, 150);
}

TEST(Resample, RefusesEmptySizesBeforeLookingAtTheHandle) {
    auto source = Numbered(2, 2);
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-1, 5}};
    for (auto [w, h] : sizes) {
        EXPECT_EQ(PXMImgResample(nullptr, w, h, 1), nullptr);
        EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1009:  resample range is zero");
        EXPECT_EQ(PXMImgResample(source.get(), w, h, 0), nullptr);
        EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1009:  resample range is zero");
    }
}

}  // namespace
}  // namespace pixmill::test
