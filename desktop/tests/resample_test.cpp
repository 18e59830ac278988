// The stretched drawing against area averages worked out by hand: a ramp of
// 8 samples shrunk to 5 covers 1.6 samples per target sample, so windows of
// 2 and 3 samples alternate and the last one lies at the end of the row.
#include <gtest/gtest.h>

#include <random>

#include "raster.hpp"

namespace picdesk {
namespace {

// Area averages of the ramp 0, 10, ..., 70 over windows of 1.6 samples:
// (0.6 x 10) / 1.6 = 3.75, (0.4 x 10 + 20 + 0.2 x 30) / 1.6 = 18.75, ...
constexpr int kRampShrunk[5] = {4, 19, 35, 51, 66};

TEST(DeskStretch, ShrinkingAveragesTheCoveredAreaAlongBothAxesAndEveryChannel) {
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "across" : "down");
        // Three channels: the ramp, its double, and a flat 200.
        Raster ramp;
        ramp.channels = 3;
        ramp.width = across ? 8 : 2;
        ramp.height = across ? 2 : 8;
        ramp.pixels.resize(ramp.rowBytes() * ramp.height);
        for (int y = 0; y < ramp.height; ++y)
            for (int x = 0; x < ramp.width; ++x) {
                const int step = across ? x : y;
                uint8_t* p = ramp.row(y) + x * 3;
                p[0] = uint8_t(10 * step), p[1] = uint8_t(20 * step), p[2] = 200;
            }
        const Raster out = Stretch(ramp, across ? 5 : 2, across ? 2 : 5);
        ASSERT_EQ(out.width * out.height, 10);
        for (int i = 0; i < 5; ++i) {
            const uint8_t* p = across ? out.row(1) + i * 3 : out.row(i) + 3;
            EXPECT_EQ(p[0], kRampShrunk[i]) << i;
            EXPECT_NEAR(p[1], 2 * kRampShrunk[i], 1) << i;
            EXPECT_EQ(p[2], 200) << i;
        }
    }
}

TEST(DeskStretch, EnlargingInterpolatesBetweenSampleCentres) {
    // 0 and 100 over two samples to four: centres at -0.25, 0.25, 0.75, 1.25
    // of the source give 0, 25, 75, 100.
    Raster two;
    two.channels = 1;
    two.width = 2;
    two.height = 1;
    two.pixels = {0, 100};
    const Raster out = Stretch(two, 4, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::vector<uint8_t>(out.row(y), out.row(y) + 4), (std::vector<uint8_t>{0, 25, 75, 100}));
}

TEST(DeskStretch, ManyTapsKeepAFlatPictureFlat) {
    // 500 samples to 3 (167 taps each) and 1 to 7: every target is the colour.
    Raster flat;
    flat.channels = 3;
    flat.width = 500;
    flat.height = 1;
    flat.pixels.assign(flat.rowBytes(), 0);
    for (int x = 0; x < 500; ++x)
        flat.row(0)[x * 3] = 9, flat.row(0)[x * 3 + 1] = 130, flat.row(0)[x * 3 + 2] = 251;
    const Raster out = Stretch(flat, 3, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = out.row(y) + x * 3;
            EXPECT_EQ(p[0], 9);
            EXPECT_EQ(p[1], 130);
            EXPECT_EQ(p[2], 251);
        }
}

TEST(DeskStretch, VectorKernelsGiveThePlainLoopsBytes) {
    // Noise, so every lane and every tap weighs in; sizes whose windows take
    // 1 to 8 taps, shrinking and enlarging, rows too short for a vector load,
    // and targets whose last pixels fall back to the plain loop. The target
    // buffer is reused from case to case, as a run reuses it.
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{2000, 150, 1600, 120}, {2000, 150, 1549, 116}, {1001, 97, 400, 40},
                          {777, 33, 101, 9},      {640, 48, 1600, 120},   {3, 2, 2, 1},
                          {1, 1, 5, 3},           {5, 7, 1, 1},           {17, 9, 16, 8}};
    std::mt19937 random(7);
    for (const int channels : {3, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << channels << " channels " << c.width << "x" << c.height
                                            << " -> " << c.toWidth << "x" << c.toHeight);
            Raster source;
            source.channels = channels;
            source.width = c.width;
            source.height = c.height;
            source.pixels.resize(source.rowBytes() * source.height);
            for (uint8_t& v : source.pixels) v = uint8_t(random());
            const Raster fast = Stretch(source, c.toWidth, c.toHeight, StretchKernels::kFastest);
            const Raster plain = Stretch(source, c.toWidth, c.toHeight, StretchKernels::kPlain);
            ASSERT_EQ(fast.width, c.toWidth);
            ASSERT_EQ(fast.height, c.toHeight);
            EXPECT_TRUE(fast.pixels == plain.pixels);
        }
}

}  // namespace
}  // namespace picdesk
