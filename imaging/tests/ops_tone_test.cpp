// Negative, sharpen, soften, light, colorize, gray scale and histogram.
#include <gtest/gtest.h>

#include "ops_test_support.hpp"

namespace pixmill::test {
namespace {

// Black is at index 0 and white at index 1. The negative test compares the result's table against
// this same vector to show the table is left alone.
const std::vector<folio::dib::RgbQuad> kBlackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};

TEST(Negative, BlackAndWhiteSwapsPixelsAndKeepsTable) {
    UniqueHandle source = MakeDib(10, 3, 1, kBlackWhite);
    FillPattern(source.get());
    // Taken before the call, so the later comparison shows the operation wrote only to a new block
    // and left the source bytes and size unchanged.
    const uint64_t before = Checksum(source.get());
    UniqueHandle negative(PXMImgNegative(source.get()));
    ASSERT_TRUE(negative);
    EXPECT_EQ(Checksum(source.get()), before);
    EXPECT_EQ(Table(negative.get()), kBlackWhite);
    // With a black-and-white table the negative flips each bit, so index 0 becomes 1 and 1 becomes
    // 0.
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(Index(negative.get(), x, r), 1 - Index(source.get(), x, r));
    // The padding bits past column 9 stay as they were (zero).
    auto bytes = Bytes(negative.get());
    // A 10-pixel 1-bit row fills byte 0 and the top two bits of byte 1. Mask 0x3F therefore
    // selects the six padding bits of byte 1, and byte 2 is padding up to the row's 4-byte
    // boundary.
    EXPECT_EQ(bytes[folio::dib::RowOffset(1, 10, 0) + 1] & 0x3F, 0);
    EXPECT_EQ(bytes[folio::dib::RowOffset(1, 10, 0) + 2], 0);
}

TEST(Negative, ColourTablesInvertGrayTablesMirrorIndices) {
    // 8-bit colour: only the table changes.
    UniqueHandle colour(PXMCreateHandle(6, 2, 2));
    FillPattern(colour.get());
    UniqueHandle invertedColour(PXMImgNegative(colour.get()));
    ASSERT_TRUE(invertedColour);
    auto table = Table(colour.get()), inverted = Table(invertedColour.get());
    // The loop reads 256 entries, so the handle created above must carry a full 8-bit table. Each
    // colour channel becomes 255 minus itself, and reserved is carried over.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(inverted[i],
                  (folio::dib::RgbQuad{uint8_t(255 - table[i].blue), uint8_t(255 - table[i].green),
                                       uint8_t(255 - table[i].red), table[i].reserved}));
    // The indices are compared unchanged, so for a colour table the whole negative lives in the
    // table.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Index(invertedColour.get(), x, 1), Index(colour.get(), x, 1));

    // Gray tables: i becomes 255 - i (8 bits) or 15 - i (4 bits); the table stays.
    for (int bitCount : {8, 4}) {
        UniqueHandle gray = MakeDib(7, 2, bitCount, GrayTable(1 << bitCount));
        FillPattern(gray.get());
        UniqueHandle mirrored(PXMImgNegative(gray.get()));
        ASSERT_TRUE(mirrored);
        EXPECT_EQ(Table(mirrored.get()), GrayTable(1 << bitCount));
        // top is the largest index: 255 for 8 bits and 15 for 4. For example, index 3 in the 4-bit
        // gray picture must become 12.
        const uint32_t top = (1u << bitCount) - 1;
        for (int x = 0; x < 7; ++x) EXPECT_EQ(Index(mirrored.get(), x, 0), top - Index(gray.get(), x, 0));
    }

    UniqueHandle trueColour = Uniform24(3, 3, {0, 100, 255});
    UniqueHandle invertedTrue(PXMImgNegative(trueColour.get()));
    // A 24-bit pixel inverts channel by channel: blue 0 becomes 255, green 100 becomes 155 and red
    // 255 becomes 0.
    EXPECT_EQ(Pixel24(invertedTrue.get(), 1, 1), (Bgr{255, 155, 0}));
}

// A uniform gray 128 picture, 5 x 5: white counts outside the picture.
struct FilterCase {
    // true runs PXMImgSharpen and false runs PXMImgSoften.
    bool sharpen;
    // Centre weight passed to the filter. The values beside each instantiation show which levels
    // are replaced by a default.
    int level;
    // Expected gray at the centre (2, 2), at an edge midpoint and at a corner of the 5 x 5 result.
    uint8_t interior, edge, corner;
};

class Filters : public ::testing::TestWithParam<FilterCase> {};
// An edge pixel has three outside neighbours and a corner has five. Outside counts as white, so 3
// * 255 = 765 and 5 * 255 = 1275 enter the sums. For example, sharpen at 15 on an edge gives (15 *
// 128 - 5 * 128 - 765) / 7 = 515 / 7 = 73.
INSTANTIATE_TEST_SUITE_P(
    Levels, Filters,
    ::testing::Values(FilterCase{true, 15, 128, 73, 37},     // (10 * 128 - 765) / 7, (12 * 128 - 1275) / 7
                      FilterCase{true, 8, 128, 73, 37},      // 8 and below use 15
                      FilterCase{true, 9, 128, 0, 0},        // centre 9, sum 1: 4 * 128 - 765 < 0
                      FilterCase{false, 8, 128, 151, 167},   // (13 * 128 + 765) / 16, (11 * 128 + 1275) / 16
                      FilterCase{false, -8, 128, 151, 167},  // -8 and below use 8
                      FilterCase{false, -7, 128, 255, 255},  // centre -7, sum 1
                      // Large centre weights: 128 * sum - 381 at the edge and - 635 at the
                      // corner for sharpen (+ 381 and + 635 for soften), over the sum.
                      FilterCase{true, 4104, 128, 127, 127},  // sum 4096
                      FilterCase{true, INT32_MAX, 128, 127, 127},
                      FilterCase{false, INT32_MAX, 128, 128, 128}));

TEST_P(Filters, EdgeAndCornerSeeWhiteOutside) {
    const FilterCase c = GetParam();
    UniqueHandle source = Uniform24(5, 5, {128, 128, 128});
    const uint64_t before = Checksum(source.get());
    // Both filters return a new handle. The checksum comparison after the call shows the source
    // was not written.
    UniqueHandle filtered(c.sharpen ? PXMImgSharpen(source.get(), c.level)
                                    : PXMImgSoften(source.get(), c.level));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(Checksum(source.get()), before);
    // The interior pixel sees only gray 128, so every listed level, clamped or not, gives 128 back
    // there.
    EXPECT_EQ(Pixel24(filtered.get(), 2, 2), (Bgr{c.interior, c.interior, c.interior}));
    // (2, 0) is the middle of the bottom row and (4, 2) the middle of the right column. Both are
    // edge midpoints with three outside neighbours, so they share one expected value.
    EXPECT_EQ(Pixel24(filtered.get(), 2, 0), (Bgr{c.edge, c.edge, c.edge}));
    EXPECT_EQ(Pixel24(filtered.get(), 4, 2), (Bgr{c.edge, c.edge, c.edge}));
    // (0, 4) is the top-left corner, because r is counted from the bottom.
    EXPECT_EQ(Pixel24(filtered.get(), 0, 4), (Bgr{c.corner, c.corner, c.corner}));
}

TEST(FiltersOnPalettes, WriteTheNearestEntry) {
    // Black and white entries only: a sharpened black dot on white stays
    // black, and its neighbours (brighter than white before clamping) white.
    UniqueHandle source = MakeDib(5, 5, 4, kBlackWhite);
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 5; ++x) SetIndex(source.get(), x, r, x == 2 && r == 2 ? 0 : 1);
    UniqueHandle sharpened(PXMImgSharpen(source.get(), 15));
    ASSERT_TRUE(sharpened);
    // The table is copied over unchanged; only the indices are rewritten to the nearest entry.
    EXPECT_EQ(Table(sharpened.get()), Table(source.get()));
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Index(sharpened.get(), x, r), x == 2 && r == 2 ? 0u : 1u);
    // Softened with centre 8, the dot becomes (8 * 0 + 8 * 255) / 16 = 127, nearer black.
    UniqueHandle softened(PXMImgSoften(source.get(), 8));
    ASSERT_TRUE(softened);
    // 127 is 127 away from black and 128 away from white, so entry 0 is the nearer one.
    EXPECT_EQ(Index(softened.get(), 2, 2), 0u);
    EXPECT_EQ(Index(softened.get(), 1, 2), 1u);  // (8 * 255 + 7 * 255 + 0) / 16 = 239
}

TEST(Light, ClampsEveryChannelOnPixelsOrTable) {
    UniqueHandle source = Uniform24(3, 2, {10, 128, 250});
    // Each channel adds delta and is clamped to 0..255. For example, red 250 + 10 clamps to 255,
    // while blue 10 + 10 gives 20.
    for (auto [delta, expected] :
         {std::pair{300, Bgr{255, 255, 255}}, {-300, Bgr{0, 0, 0}}, {10, Bgr{20, 138, 255}}}) {
        UniqueHandle lit(PXMImgLight(source.get(), delta));
        ASSERT_TRUE(lit);
        EXPECT_EQ(Pixel24(lit.get(), 2, 1), expected);
    }
    UniqueHandle palette = MakeDib(3, 2, 8, GrayTable(256));
    FillPattern(palette.get());
    const uint64_t before = Checksum(palette.get());
    UniqueHandle lit(PXMImgLight(palette.get(), 100));
    ASSERT_TRUE(lit);
    EXPECT_EQ(Checksum(palette.get()), before);
    // On a palette picture the table entries move instead of the pixels. Entry 0 goes from 0 to
    // 100 and entry 200 goes from 300, clamped to 255, while the indices below stay as they were.
    EXPECT_EQ(Table(lit.get())[0], (folio::dib::RgbQuad{100, 100, 100, 0}));
    EXPECT_EQ(Table(lit.get())[200], (folio::dib::RgbQuad{255, 255, 255, 0}));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Index(lit.get(), x, 1), Index(palette.get(), x, 1));
}

TEST(Colorize, ChannelModeAddsPerChannel) {
    UniqueHandle source = Uniform24(2, 2, {250, 100, 5});
    // In mode 0 the last three arguments add to blue, green and red in that order, so blue 250 +
    // 10 clamps to 255 and the other channels keep their values.
    UniqueHandle blue(PXMImgColorize(source.get(), 0, 10, 0, 0));
    UniqueHandle mixed(PXMImgColorize(source.get(), 0x100, 10, -200, 7));  // BOOL: low byte 0
    ASSERT_TRUE(blue && mixed);
    EXPECT_EQ(Pixel24(blue.get(), 0, 0), (Bgr{255, 100, 5}));
    // For the mixed call, blue 250 + 10 clamps to 255, green 100 - 200 clamps to 0, and red 5 + 7
    // gives 12.
    EXPECT_EQ(Pixel24(mixed.get(), 1, 1), (Bgr{255, 0, 12}));
}

// Hue 0x55 (120 degrees) and saturation 0x80: red (L = 128) becomes
// red 64, green 191, blue 64; gray 128 has the same lightness and becomes
// the same colour, as its saturation is replaced too.
TEST(Colorize, HueModeKeepsLightnessOnly) {
    UniqueHandle source = MakeDib(3, 1, 24);
    SetPixel24(source.get(), 0, 0, {0, 0, 255});
    SetPixel24(source.get(), 1, 0, {128, 128, 128});
    SetPixel24(source.get(), 2, 0, {255, 255, 255});
    const uint64_t before = Checksum(source.get());
    // 0x8055 carries saturation 0x80 in its high byte and hue 0x55 in its low byte. The trailing
    // 99s do not appear in any expected colour below.
    UniqueHandle hued(PXMImgColorize(source.get(), 1, 0x8055, 99, 99));
    ASSERT_TRUE(hued);
    EXPECT_EQ(Checksum(source.get()), before);
    EXPECT_EQ(Pixel24(hued.get(), 0, 0), (Bgr{64, 191, 64}));
    EXPECT_EQ(Pixel24(hued.get(), 1, 0), (Bgr{64, 191, 64}));
    EXPECT_EQ(Pixel24(hued.get(), 2, 0), (Bgr{255, 255, 255}));  // L = 255: m1 = m2 = 1

    // Saturation 0: all channels truncate(l * 255); on a palette the table changes.
    UniqueHandle palette = MakeDib(2, 1, 1, {{0, 0, 255, 0}, {0, 0, 0, 0}});
    // Saturation 0x00 with hue 0x55 turns the red entry, of lightness 128, into gray 128, while
    // the black entry stays black.
    UniqueHandle grayed(PXMImgColorize(palette.get(), 1, 0x0055, 0, 0));
    ASSERT_TRUE(grayed);
    EXPECT_EQ(Table(grayed.get())[0], (folio::dib::RgbQuad{128, 128, 128, 0}));
    EXPECT_EQ(Table(grayed.get())[1], (folio::dib::RgbQuad{0, 0, 0, 0}));
}

TEST(GrayScale, LuminanceOfEachPixel) {
    UniqueHandle source = MakeDib(3, 1, 24);
    SetPixel24(source.get(), 0, 0, {0, 0, 255});  // red: (306 * 255) >> 10 = 76
    SetPixel24(source.get(), 1, 0, {255, 0, 0});  // blue: 29
    SetPixel24(source.get(), 2, 0, {255, 255, 255});
    // 11811 pixels per metre is the 300 dpi value used in the resolution test below. Both axes
    // must be carried over to the gray picture unchanged.
    SetResolution(source.get(), 11811, 5905);
    UniqueHandle gray(PXMImgGrayScale(source.get()));
    ASSERT_TRUE(gray);
    auto header = Header(gray.get());
    // The result is 8-bit with a 256-step gray table, so each index equals its gray level.
    EXPECT_EQ(header.bitCount, 8);
    EXPECT_EQ(header.xPelsPerMeter, 11811);
    EXPECT_EQ(header.yPelsPerMeter, 5905);
    EXPECT_EQ(Table(gray.get()), GrayTable(256));
    EXPECT_EQ(Index(gray.get(), 0, 0), 76u);
    // Blue 255 gives (117 * 255) >> 10 = 29835 >> 10 = 29.
    EXPECT_EQ(Index(gray.get(), 1, 0), 29u);
    // The three weights sum to 1024, so white gives 1024 * 255 >> 10 = 255.
    EXPECT_EQ(Index(gray.get(), 2, 0), 255u);
}

TEST(GrayScale, PalettesThroughTheirTableBitsByTheBit) {
    UniqueHandle sixteen(PXMCreateHandle(16, 1, 3));
    for (int x = 0; x < 16; ++x) SetIndex(sixteen.get(), x, 0, x);
    UniqueHandle gray(PXMImgGrayScale(sixteen.get()));
    ASSERT_TRUE(gray);
    auto table = Table(sixteen.get());
    // Each 4-bit index is mapped through its table entry with the luminance weights. The expected
    // values are therefore computed from Table rather than fixed.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(Index(gray.get(), x, 0),
                  (117u * table[x].blue + 601u * table[x].green + 306u * table[x].red) >> 10);

    // A 1-bit picture whose table starts with white still maps bit 1 to 255.
    UniqueHandle bits = MakeDib(2, 1, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    // Only pixel 1 is set to bit 1. Pixel 0 keeps index 0, whose entry is white, yet it must come
    // out 0, because 1-bit input is mapped by the bit and not by the table colour.
    SetIndex(bits.get(), 1, 0, 1);
    UniqueHandle fromBits(PXMImgGrayScale(bits.get()));
    ASSERT_TRUE(fromBits);
    EXPECT_EQ(Index(fromBits.get(), 0, 0), 0u);
    EXPECT_EQ(Index(fromBits.get(), 1, 0), 255u);

    UniqueHandle alreadyGray = MakeDib(2, 2, 8, GrayTable(256));
    // An 8-bit picture that already has a gray table is refused with C1014 instead of being
    // copied.
    EXPECT_EQ(PXMImgGrayScale(alreadyGray.get()), nullptr);
    EXPECT_EQ(LastError(), "error C1014:  gray image,needn't grayscale");
}

TEST(Histogram, CountsChannelsOfPixelsAndTableColours) {
    UniqueHandle source = MakeDib(3, 2, 24);
    SetPixel24(source.get(), 0, 0, {1, 2, 3});
    SetPixel24(source.get(), 1, 1, {1, 5, 3});
    // The arrays are filled with -1 so the test shows the call writes all 256 slots, zeros such as
    // red[255] included.
    std::vector<int> red(256, -1), green(256, -1), blue(256, -1);
    ASSERT_EQ(PXMImgHistogram(source.get(), red.data(), green.data(), blue.data()), 1);
    // Of the six pixels, four are still black, so blue[0] = 4, and the two set pixels give blue[1]
    // = 2.
    EXPECT_EQ(blue[0], 4);
    EXPECT_EQ(blue[1], 2);
    EXPECT_EQ(green[2], 1);
    EXPECT_EQ(green[5], 1);
    EXPECT_EQ(red[3], 2);
    EXPECT_EQ(red[255], 0);

    UniqueHandle palette = MakeDib(4, 1, 4, {{10, 20, 30, 0}, {40, 50, 60, 0}});
    SetIndex(palette.get(), 3, 0, 1);
    // For a palette picture each pixel counts its table entry's channels: three pixels at index 0
    // give green 20 and one at index 1 gives green 50. A null array is simply skipped.
    ASSERT_EQ(PXMImgHistogram(palette.get(), nullptr, green.data(), nullptr), 1);
    EXPECT_EQ(green[20], 3);
    EXPECT_EQ(green[50], 1);
    // Passing no arrays at all still succeeds; only a null handle returns 0.
    EXPECT_EQ(PXMImgHistogram(palette.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(PXMImgHistogram(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LastError(), "error C1001: image handle is null");
}

TEST(ToneBadHandles, NullAndUnsupportedDepths) {
    // A 16-bit depth, which none of the tone operations below accept.
    UniqueHandle sixteen = MakeDib(4, 4, 16);
    using Operation = FolioHandle (*)(FolioHandle);
    std::vector<std::pair<Operation, const char*>> operations = {
        {PXMImgNegative, "negative"},
        {[](FolioHandle h) { return PXMImgSharpen(h, 15); }, "sharpen"},
        {[](FolioHandle h) { return PXMImgSoften(h, 8); }, "soften"},
        {[](FolioHandle h) { return PXMImgLight(h, 8); }, "light"},
        {[](FolioHandle h) { return PXMImgColorize(h, 1, 5, 0, 0); }, "colorize"},
        {PXMImgGrayScale, "gray"}};
    // Every operation must fail on both inputs with the matching last-error text. The name tags
    // which operation failed in the test output.
    for (auto [operation, name] : operations) {
        EXPECT_EQ(operation(nullptr), nullptr) << name;
        EXPECT_EQ(LastError(), "error C1001: image handle is null") << name;
        EXPECT_EQ(operation(sixteen.get()), nullptr) << name;
        EXPECT_EQ(LastError(), "error C1002: not support this image format") << name;
    }
}

}  // namespace
}  // namespace pixmill::test
