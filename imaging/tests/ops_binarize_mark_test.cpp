// Binarization (PXMImgUnicolor) and marking (PXMImgMark).
#include <gtest/gtest.h>

#include <functional>

#include "ops_test_support.hpp"

namespace pixmill::test {
namespace {

const std::vector<folio::dib::RgbQuad> kBlackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// A 40 x 40 gray page given by gray(column), with two probes on the bottom
// row (outside the central region and never sharpened) at gray values
// threshold and threshold + 1: the first must come out black, the second white.
struct UnicolorCase {
    const char* name;
    std::function<uint8_t(int column)> gray;
    int threshold;
};

UniqueHandle GrayPage(int bitCount, const UnicolorCase& c) {
    const int size = 40;
    UniqueHandle page =
        MakeDib(size, size, bitCount, bitCount == 8 ? GrayTable(256) : std::vector<folio::dib::RgbQuad>{});
    auto put = [&](int x, int r, uint8_t v) {
        if (bitCount == 24)
            SetPixel24(page.get(), x, r, {v, v, v});
        else
            SetIndex(page.get(), x, r, v);
    };
    for (int r = 0; r < size; ++r)
        for (int x = 0; x < size; ++x) put(x, r, c.gray(x));
    put(0, 0, uint8_t(c.threshold));
    put(1, 0, uint8_t(c.threshold + 1));
    return page;
}

class Unicolor : public ::testing::TestWithParam<UnicolorCase> {};
INSTANTIATE_TEST_SUITE_P(Pages, Unicolor,
                         ::testing::Values(
                             // Black stripes on white, good contrast: the first iteration settles
                             // at 127 (class means 0 and 255) without enhancement.
                             UnicolorCase{"text", [](int x) { return uint8_t((x / 4) % 4 == 0 ? 0 : 255); },
                                          127},
                             // Uniformly white: no lower class, T1 = 0; spread 0, so the page is
                             // sharpened (k 66, q 58, it stays 255); T2 = 0 and T = 0 + 255 / 3.
                             UnicolorCase{"white", [](int) { return uint8_t(255); }, 85},
                             // Gray 140 and 100, little contrast (mean 132, spread 12.5): T1 = 120,
                             // sharpened with k 14, q 6, T2 = 118 and T = 118 + (132 - 118) / 3.
                             UnicolorCase{"faint", [](int x) { return uint8_t(x < 30 ? 140 : 100); }, 122}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Unicolor, ThresholdFromTheCentralRegion) {
    for (int bitCount : {24, 8}) {
        SCOPED_TRACE(bitCount);
        UniqueHandle page = GrayPage(bitCount, GetParam());
        SetResolution(page.get(), 11811, 11811);
        const uint64_t before = Checksum(page.get());
        UniqueHandle bits(PXMImgUnicolor(page.get()));
        ASSERT_TRUE(bits) << LastError();
        EXPECT_EQ(Checksum(page.get()), before);
        auto header = Header(bits.get());
        EXPECT_EQ(header.bitCount, 1);
        EXPECT_EQ(header.xPelsPerMeter, 11811);
        EXPECT_EQ(Table(bits.get()), kBlackWhite);
        EXPECT_EQ(Index(bits.get(), 0, 0), 0u);
        EXPECT_EQ(Index(bits.get(), 1, 0), 1u);
    }
}

TEST(UnicolorPixels, BrighterThanTheThresholdIsWhite) {
    UniqueHandle page =
        GrayPage(24, {"text", [](int x) { return uint8_t((x / 4) % 4 == 0 ? 0 : 255); }, 127});
    UniqueHandle bits(PXMImgUnicolor(page.get()));
    ASSERT_TRUE(bits);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(Index(bits.get(), x, 20), (x / 4) % 4 == 0 ? 0u : 1u) << x;
}

TEST(UnicolorRefusal, BinaryAndUnsupportedPages) {
    UniqueHandle blackWhite = MakeDib(8, 8, 1, kBlackWhite);
    UniqueHandle grayBits = MakeDib(8, 8, 1, GrayTable(2));  // kind 5, still 1 bit
    UniqueHandle sixteen = MakeDib(8, 8, 16);
    for (FolioHandle page : {blackWhite.get(), grayBits.get()}) {
        EXPECT_EQ(PXMImgUnicolor(page), nullptr);
        EXPECT_EQ(LastError(), "error C1015:  binary image,needn't binarization");
    }
    EXPECT_EQ(PXMImgUnicolor(sixteen.get()), nullptr);
    EXPECT_EQ(LastError(), "error C1002: not support this image format");
    EXPECT_EQ(PXMImgUnicolor(nullptr), nullptr);
    EXPECT_EQ(LastError(), "error C1001: image handle is null");
    // One pixel wide: no central region to count; still a black-and-white page.
    UniqueHandle thin = Uniform24(1, 30, {200, 200, 200});
    UniqueHandle bits(PXMImgUnicolor(thin.get()));
    ASSERT_TRUE(bits) << LastError();
    EXPECT_EQ(Header(bits.get()).height, 30);
}

// Pages and marks for PXMImgMark: 300 dpi is 11811 pixels per metre.
constexpr int32_t kPageResolution = 11812, kHalfResolution = 5906;

UniqueHandle BlackMark24(int width, int height, int32_t resolution) {
    UniqueHandle mark = Uniform24(width, height, {0, 0, 0});
    SetResolution(mark.get(), resolution, resolution);
    return mark;
}

UniqueHandle Page(int bitCount, bool white) {
    UniqueHandle page = bitCount == 24 ? Uniform24(300, 300, white ? Bgr{255, 255, 255} : Bgr{0, 0, 0})
                                       : MakeDib(300, 300, 1, kBlackWhite);
    if (bitCount == 1 && white)
        for (int r = 0; r < 300; ++r)
            SetRow(page.get(), r, std::vector<uint8_t>(folio::dib::RowBytes(300, 1), 0xFF));
    SetResolution(page.get(), kPageResolution, kPageResolution);
    return page;
}

TEST(Mark, MatchesTheMarkToThePageResolution) {
    UniqueHandle page = Page(24, true);
    for (auto [markResolution, width, height] :
         {std::tuple{kHalfResolution, 200, 100}, {kPageResolution, 100, 50}}) {
        UniqueHandle mark = BlackMark24(100, 50, markResolution);
        const uint64_t pageBefore = Checksum(page.get()), markBefore = Checksum(mark.get());
        // y = 299: the mark's bottom row lands on the page's bottom row.
        UniqueHandle marked(PXMImgMark(page.get(), mark.get(), 0, 299, 0));
        ASSERT_TRUE(marked) << LastError();
        EXPECT_EQ(Checksum(page.get()), pageBefore);
        EXPECT_EQ(Checksum(mark.get()), markBefore);
        EXPECT_EQ(Pixel24(marked.get(), width - 1, height - 1), (Bgr{0, 0, 0}));
        EXPECT_EQ(Pixel24(marked.get(), width, 0), (Bgr{255, 255, 255}));
        EXPECT_EQ(Pixel24(marked.get(), 0, height), (Bgr{255, 255, 255}));
    }
}

TEST(Mark, LightMarkPixelsLeaveATrueColourPageVisible) {
    UniqueHandle page = Page(24, false);  // black
    UniqueHandle mark = Uniform24(4, 2, {255, 255, 255});
    SetPixel24(mark.get(), 0, 0, {10, 20, 30});
    SetPixel24(mark.get(), 1, 0, {199, 199, 199});  // luminance 199: drawn
    SetPixel24(mark.get(), 2, 0, {200, 200, 200});  // luminance 200: left out
    SetResolution(mark.get(), kPageResolution, kPageResolution);
    UniqueHandle marked(PXMImgMark(page.get(), mark.get(), 5, 10, 0));  // opaque asked: still transparent
    ASSERT_TRUE(marked);
    const int base = 300 - 1 - 10;
    EXPECT_EQ(Pixel24(marked.get(), 5, base), (Bgr{10, 20, 30}));
    EXPECT_EQ(Pixel24(marked.get(), 6, base), (Bgr{199, 199, 199}));
    EXPECT_EQ(Pixel24(marked.get(), 7, base), (Bgr{0, 0, 0}));
    EXPECT_EQ(Pixel24(marked.get(), 8, base + 1), (Bgr{0, 0, 0}));

    // A 1-bit mark is made 24-bit first: its white pixels leave the page too.
    UniqueHandle bitMark = MakeDib(2, 1, 1, kBlackWhite);
    SetIndex(bitMark.get(), 1, 0, 1);
    SetResolution(bitMark.get(), kPageResolution, kPageResolution);
    UniqueHandle white = Page(24, true);
    UniqueHandle stamped(PXMImgMark(white.get(), bitMark.get(), 0, 0, 0));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(Header(stamped.get()).bitCount, 24);
    EXPECT_EQ(Pixel24(stamped.get(), 0, 299), (Bgr{0, 0, 0}));
    EXPECT_EQ(Pixel24(stamped.get(), 1, 299), (Bgr{255, 255, 255}));
}

TEST(Mark, TrueColourMarkOnABlackAndWhitePageGivesTrueColour) {
    UniqueHandle page = Page(1, false);  // all black
    UniqueHandle mark = Uniform24(2, 1, {255, 255, 255});
    SetPixel24(mark.get(), 1, 0, {0, 0, 255});
    SetResolution(mark.get(), kPageResolution, kPageResolution);
    for (int transparent : {0, 1}) {
        UniqueHandle marked(PXMImgMark(page.get(), mark.get(), 3, 299, transparent));
        ASSERT_TRUE(marked);
        EXPECT_EQ(Header(marked.get()).bitCount, 24);
        EXPECT_EQ(Header(marked.get()).xPelsPerMeter, kPageResolution);
        EXPECT_EQ(Pixel24(marked.get(), 3, 0), transparent ? (Bgr{0, 0, 0}) : (Bgr{255, 255, 255}));
        EXPECT_EQ(Pixel24(marked.get(), 4, 0), (Bgr{0, 0, 255}));
        EXPECT_EQ(Pixel24(marked.get(), 5, 0), (Bgr{0, 0, 0}));
    }
}

TEST(Mark, BlackAndWhiteOnBlackAndWhite) {
    // Mark row 0: black, white. Page: white left half, black right half.
    UniqueHandle page = Page(1, true);
    for (int r = 0; r < 300; ++r)
        for (int x = 150; x < 300; ++x) SetIndex(page.get(), x, r, 0);
    UniqueHandle mark = MakeDib(4, 1, 1, kBlackWhite);
    SetIndex(mark.get(), 1, 0, 1);
    SetIndex(mark.get(), 3, 0, 1);
    SetResolution(mark.get(), kPageResolution, kPageResolution);
    // Columns 148..151: mark 0 1 0 1 over page 1 1 0 0.
    UniqueHandle opaque(PXMImgMark(page.get(), mark.get(), 148, 0, 0));
    UniqueHandle transparent(PXMImgMark(page.get(), mark.get(), 148, 0, 1));
    ASSERT_TRUE(opaque && transparent);
    EXPECT_EQ(Header(opaque.get()).bitCount, 1);
    const uint32_t expectOpaque[] = {0, 1, 0, 1}, expectTransparent[] = {0, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Index(opaque.get(), 148 + i, 299), expectOpaque[i]) << i;
        EXPECT_EQ(Index(transparent.get(), 148 + i, 299), expectTransparent[i]) << i;
    }
    EXPECT_EQ(Index(opaque.get(), 148, 298), 1u);  // the row below is untouched
}

TEST(Mark, PlacementAtTheEdgesAndRefusals) {
    UniqueHandle page = Page(24, true);
    UniqueHandle mark = BlackMark24(10, 5, kPageResolution);
    // y = 0: the bottom mark row lands on the top page row; the rest is above.
    UniqueHandle top(PXMImgMark(page.get(), mark.get(), 0, 0, 0));
    ASSERT_TRUE(top);
    EXPECT_EQ(Pixel24(top.get(), 9, 299), (Bgr{0, 0, 0}));
    EXPECT_EQ(Pixel24(top.get(), 9, 298), (Bgr{255, 255, 255}));
    // Hanging over the left edge: only the columns on the page are drawn.
    UniqueHandle left(PXMImgMark(page.get(), mark.get(), -8, 100, 0));
    ASSERT_TRUE(left);
    EXPECT_EQ(Pixel24(left.get(), 1, 199), (Bgr{0, 0, 0}));
    EXPECT_EQ(Pixel24(left.get(), 2, 199), (Bgr{255, 255, 255}));

    const std::string outside = "error C1010: pos is out of image";
    for (auto [x, y] : {std::pair{300, 10}, {0, -1}, {-10, 10}, {0, 305}}) {
        EXPECT_EQ(PXMImgMark(page.get(), mark.get(), x, y, 0), nullptr) << x << "," << y;
        EXPECT_EQ(LastError(), outside);
    }
    UniqueHandle noResolution = Uniform24(4, 4, {0, 0, 0});
    EXPECT_EQ(PXMImgMark(page.get(), noResolution.get(), 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1011:  DPI Value is zero");
    EXPECT_EQ(PXMImgMark(noResolution.get(), mark.get(), 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1011:  DPI Value is zero");
    UniqueHandle eightBit = MakeDib(4, 4, 8, GrayTable(256));
    EXPECT_EQ(PXMImgMark(eightBit.get(), mark.get(), 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1002: not support this image format");
    EXPECT_EQ(PXMImgMark(page.get(), eightBit.get(), 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1002: not support this image format");
    EXPECT_EQ(PXMImgMark(page.get(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1001: image handle is null");
    // A mark that scales to nothing: the resample's own text.
    UniqueHandle tiny = BlackMark24(1, 1, kPageResolution * 4);
    EXPECT_EQ(PXMImgMark(page.get(), tiny.get(), 0, 0, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1009:  resample range is zero");
}

}  // namespace
}  // namespace pixmill::test
