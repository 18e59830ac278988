// Resampling: nearest neighbour, area averaging, bilinear interpolation.
#include <gtest/gtest.h>

#include "frame/last_error.hpp"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

// A 24-bit picture whose pixel (x, r) is (x, r, 100 + x + 10r).
folio::UniqueHandle Numbered(int32_t width, int32_t height) {
    // Each channel is cast to uint8_t. In the small pictures used here 100 + x + 10r stays below
    // 256, so every pixel is distinct.
    auto dib = MakeDib(width, height, 24);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t x = 0; x < width; ++x)
            SetPixel24(dib.get(), x, r, Bgr{uint8_t(x), uint8_t(r), uint8_t(100 + x + 10 * r)});
    return dib;
}

// Wraps PXMImgResample and checks that each successful call leaves the last-error text empty.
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
    // fast = 1 picks nearest neighbour, so target (x, r) must equal source (2x, 2r).
    auto half = Resample(source.get(), 2, 2, 1);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Pixel24(half.get(), x, r), Pixel24(source.get(), 2 * x, 2 * r));
}

TEST(ResampleFast, GrowingRepeatsColumnsAtEachDepth) {
    // fx = 0, 0.6, 1.2, 1.8, 2.4 → source columns 0, 0, 1, 1, 2.
    auto eight = MakeDib(3, 1, 8, GrayTable(256));
    SetRow(eight.get(), 0, {10, 20, 30, 0});
    auto five = Resample(eight.get(), 5, 1, 1);
    // Five 8-bit pixels are padded to eight bytes, and the padding stays zero.
    EXPECT_EQ(Row(five.get(), 0), (std::vector<uint8_t>{10, 10, 20, 20, 30, 0, 0, 0}));

    auto one = MakeDib(3, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    SetRow(one.get(), 0, {0b10100000, 0, 0, 0});
    auto oneWide = Resample(one.get(), 5, 1, 1);
    // Source bits 1, 0, 1 become 1, 1, 0, 0, 1 counted from the top bit, giving 0b11001000 with
    // the low three bits as padding.
    EXPECT_EQ(Row(oneWide.get(), 0)[0], 0b11001000);

    auto four = MakeDib(3, 1, 4, GrayTable(16));
    SetRow(four.get(), 0, {0x12, 0x30, 0, 0});
    auto fourWide = Resample(four.get(), 5, 1, 1);
    // Source nibbles 1, 2, 3 become 1, 1, 2, 2, 3, packed two to a byte, and the last low nibble
    // is padding.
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
    // Every fast value, 0x100 included, must give a byte-identical copy at the same size.
    for (int fast : {0, 1, 0x100}) {
        auto copy = Resample(source.get(), 5, 3, fast);
        EXPECT_EQ(Bytes(copy.get()), before);
    }
    // The shrink runs only to confirm that the source bytes are not written.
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
    // Block (0, 0): blue 4 / 4 = 1, green 4 / 4 = 1, and red 314 / 4 = 78.5, rounded down to 78.
    EXPECT_EQ(Pixel24(half.get(), 0, 0), (Bgr{1, 1, 78}));
}

// Area averaging computed straight from its steps, apart from the library's
// code: sx and sy single precision, everything taken from them in double.
// Rows bottom-up, 3 bytes a pixel, no padding.
std::vector<std::vector<uint8_t>> AreaAverageByTheSteps(FolioHandle source, int32_t oldWidth,
                                                        int32_t oldHeight, int32_t newWidth,
                                                        int32_t newHeight) {
    // The ratios are rounded through float and then used as doubles. For example, 3 to 2 gives sx
    // = 1.5.
    const double sx = float(double(oldWidth) / newWidth), sy = float(double(oldHeight) / newHeight);
    // R holds the output row being finished and N the next one, which a source row straddling the
    // boundary spills into. The three extra cells take the spill past the last column.
    std::vector<int64_t> first(3 * size_t(newWidth) + 3, 0), second(first.size(), 0);
    std::vector<int64_t>*R = &first, *N = &second;
    // The total weight of one output pixel in millionths, truncated. For 3 x 5 to 2 x 3, sy is 5/3
    // held in float, just under its exact value, so norm comes out as 2499.
    const int64_t norm = int64_t(1000.0 * sx * sy);
    std::vector<std::vector<uint8_t>> out(size_t(newHeight), std::vector<uint8_t>(3 * size_t(newWidth)));
    // Writes one channel of the next output byte in the given row, checking that the average fits
    // a byte.
    auto put = [&](int32_t row, size_t& column, int64_t sum) {
        EXPECT_LE(sum / norm, 255);
        out.at(size_t(row)).at(column++) = uint8_t(sum / norm);
    };
    // yb and xb are the source coordinates where the current output row and column end. A source
    // row or column at or past one of them is split between two outputs.
    double yb = sy - 1;
    int32_t v = 0;
    for (int32_t y = 0; y < oldHeight; ++y) {
        double xb = sx - 1;
        size_t a = 0, column = 0;
        int32_t k = 0;
        // e is the share, in thousandths and truncated, of source row y that falls into the next
        // output row. It is 0 while y lies wholly inside the current row.
        const double e = y < yb ? 0 : double(int64_t((y - yb) * 1000));
        for (int32_t x = 0; x < oldWidth; ++x) {
            const Bgr p = Pixel24(source, x, y);
            const int64_t s[3] = {p.b, p.g, p.r};
            const bool crossing = x >= xb;
            // h is the matching share of column x that goes to the next output column.
            const int64_t h = crossing ? int64_t((x - xb) * 1000) : 0;
            for (int ch = 0; ch < 3; ++ch) {
                // The pixel lies wholly inside one output cell, so it adds at the full weight of
                // 1000.
                if (y < yb && !crossing) {
                    R->at(a + ch) += 1000 * s[ch];
                } else if (y < yb) {
                    R->at(a + ch) += (1000 - h) * s[ch];
                    R->at(a + 3 + ch) += h * s[ch];
                } else if (!crossing) {
                    R->at(a + ch) += int64_t(1000 - e) * s[ch];
                    N->at(a + ch) += int64_t(e) * s[ch];
                } else {
                    R->at(a) += int64_t(1000 - e) * (1000 - h) * s[ch] / 1000;
                    put(v, column, R->at(a));
                    N->at(a) += int64_t(e) * (1000 - h) * s[ch] / 1000;
                    R->at(a + 3) += int64_t(1000 - e) * h * s[ch] / 1000;
                    N->at(a + 3) = int64_t(e) * h * s[ch] / 1000;
                    a += 1;
                }
            }
            // After the column boundary the output column advances. The both-straddling branch has
            // already moved a by three through its per-channel a += 1.
            if (crossing) {
                if (y < yb) a += 3;
                xb += sx, k += 1;
            }
        }
        // A row wholly inside the current output row only accumulates; nothing is written until a
        // boundary is reached.
        if (y < yb) continue;
        // If the last column boundary was never crossed in this row, the sums still pending for
        // that column are written here.
        if (k < newWidth) {
            for (int ch = 0; ch < 3; ++ch) put(v, column, R->at(a + ch));
            a += 3;
        }
        // Swapping R and N makes the shares spilled into the next row the start of the new current
        // row.
        std::swap(R, N);
        (*N)[0] = (*N)[1] = (*N)[2] = 0;
        v += 1;
        yb += sy;
    }
    // A last output row whose boundary no source row reached is written from what R holds.
    if (v < newHeight) {
        size_t column = 0;
        for (size_t i = 0; i < 3 * size_t(newWidth); ++i) put(v, column, R->at(i));
    }
    return out;
}

TEST(ResampleSlow, AreaAveragingFollowsItsStepsForUnevenFactors) {
    struct Case {
        int32_t oldWidth, oldHeight, newWidth, newHeight;
    } cases[] = {{3, 5, 2, 3},   {6, 5, 2, 3},    {7, 9, 3, 4},
                 {10, 10, 3, 7}, {37, 23, 11, 9}, {100, 80, 33, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldWidth) + "x" + std::to_string(c.oldHeight) + " to " +
                     std::to_string(c.newWidth) + "x" + std::to_string(c.newHeight));
        auto source = MakeDib(c.oldWidth, c.oldHeight, 24);
        // A fixed seed for the linear congruential step makes the noise picture the same on every
        // run.
        uint32_t seed = 12345;
        for (int32_t r = 0; r < c.oldHeight; ++r)
            for (int32_t x = 0; x < c.oldWidth; ++x) {
                seed = seed * 1103515245 + 12345;
                SetPixel24(source.get(), x, r,
                           Bgr{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)});
            }
        auto expected = AreaAverageByTheSteps(source.get(), c.oldWidth, c.oldHeight, c.newWidth, c.newHeight);
        auto result = Resample(source.get(), c.newWidth, c.newHeight, 0);
        for (int32_t r = 0; r < c.newHeight; ++r)
            for (int32_t x = 0; x < c.newWidth; ++x) {
                const auto& row = expected[size_t(r)];
                const Bgr want{row[3 * size_t(x)], row[3 * size_t(x) + 1], row[3 * size_t(x) + 2]};
                // ASSERT ends the test at the first differing pixel rather than reporting every
                // later one.
                ASSERT_EQ(Pixel24(result.get(), x, r), want) << x << "," << r;
            }
    }
    // A plain white 3 x 5 picture: norm 2499, not 2500, so no pixel comes out one lower.
    auto white = MakeDib(3, 5, 24);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t x = 0; x < 3; ++x) SetPixel24(white.get(), x, r, Bgr{255, 255, 255});
    auto small = Resample(white.get(), 2, 3, 0);
    const auto steps = AreaAverageByTheSteps(white.get(), 3, 5, 2, 3);
    EXPECT_EQ(Pixel24(small.get(), 0, 0), (Bgr{steps[0][0], steps[0][1], steps[0][2]}));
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
                // Blue 255 can lose one step to truncation, hence at least 254. Green and red may
                // be off by one in either direction.
                EXPECT_GE(p.b, 254) << c.fromW << "→" << c.toW << " at " << x << "," << r;
                EXPECT_NEAR(p.g, 128, 1);
                EXPECT_NEAR(p.r, 7, 1);
            }
    }
}

TEST(ResampleSlow, PaletteGrowthBlendsThenSnapsToTheTable) {
    // Only entries 1 and 2 differ; every other entry is black like entry 0.
    std::vector<folio::dib::RgbQuad> table(256, {0, 0, 0, 0});
    table[1] = {255, 255, 255, 0};
    table[2] = {120, 120, 120, 0};
    auto source = MakeDib(2, 1, 8, table);
    SetRow(source.get(), 0, {0, 1, 0, 0});
    // fx = 0, 0.5, 1, 1.5: black, the blend 127 (nearest: entry 2), white, white.
    auto wide = Resample(source.get(), 4, 1, 0);
    // The blend 127 is nearer entry 2 (120) than black or white, so it snaps to index 2. The last
    // column repeats white.
    EXPECT_EQ(Row(wide.get(), 0), (std::vector<uint8_t>{0, 2, 1, 1}));
}

TEST(ResampleSlow, GrowingOneWayIsBilinear) {
    // Column 0 stays black and column 1 is coloured. The picture grows from 2 to 4 wide while it
    // shrinks from 4 to 2 high.
    auto source = MakeDib(2, 4, 24);
    for (int r = 0; r < 4; ++r) SetPixel24(source.get(), 1, r, Bgr{200, 100, 50});
    auto result = Resample(source.get(), 4, 2, 0);
    // At fx = 0.5 the colour is halved to (100, 50, 25), and positions at or past the last column
    // repeat it.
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
    // 4 pixels * 3 bytes = 12, already a multiple of 4, for each of the 8 rows.
    EXPECT_EQ(header.sizeImage, 12u * 8);
    EXPECT_EQ(header.xPelsPerMeter, 5905);  // 11811 / 2, truncated: 150 dpi
    // The height is unchanged, so the vertical resolution is kept as it was.
    EXPECT_EQ(header.yPelsPerMeter, 11811);
    PXMImgInfo out{};
    ASSERT_EQ(PXMGetImgInfo(half.get(), &out), 1);
    EXPECT_EQ(out.xDPI, 150);
}

TEST(Resample, LargeResolutionsStayInTheFieldWhenGrowing) {
    auto source = Numbered(4, 4);
    auto header = Header(source.get());
    // Growing 4 to 9 and 4 to 12 would scale these past the int32 range, and the test expects them
    // clamped to INT32_MAX and INT32_MIN.
    header.xPelsPerMeter = INT32_MAX - 5;
    header.yPelsPerMeter = INT32_MIN + 5;
    {
        // The lock is scoped so that it is released before the handle is resampled.
        folio::HandleLock lock(source.get());
        folio::dib::WriteHeader(lock.data(), header);
    }
    auto grown = Resample(source.get(), 9, 12, 1);
    EXPECT_EQ(Header(grown.get()).xPelsPerMeter, INT32_MAX);
    EXPECT_EQ(Header(grown.get()).yPelsPerMeter, INT32_MIN);
}

TEST(Resample, RefusesEmptySizesBeforeLookingAtTheHandle) {
    auto source = Numbered(2, 2);
    // A zero or negative width or height is refused with C1009 before the handle is examined. That
    // is why even the null handle reports C1009 rather than C1001.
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
