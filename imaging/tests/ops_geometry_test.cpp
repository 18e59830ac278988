// Flip, mirror, rotate, crop, delete and the pixel getter and setter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ops_test_support.hpp"

namespace pixmill::test {
namespace {

// Checks flip, mirror, rotate, crop, delete and the pixel getter and setter on bitmaps built in
// memory with MakeDib and FillPattern. Results are compared pixel by pixel with source positions,
// and most tests also check that the source's checksum is unchanged. Rotation is checked by named
// cases and by recomputing every destination pixel from 16.16 fixed-point cosine and sine, with
// fill outside the source, copies over its border and a 2x2 blend in eighths inside. Refusals
// compare LastError's text, which a success empties. kBlackWhite is the two-entry table given to
// paletted sources.
const std::vector<folio::dib::RgbQuad> kBlackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};

class EveryDepth : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, EveryDepth, ::testing::Values(1, 4, 8, 24));

// Each depth runs separately, so a fault in one packing shows under its own parameter.
TEST_P(EveryDepth, FlipAndMirrorMoveEveryPixelAndLeaveTheSource) {
    // A width of 13 is not a multiple of 8, so at 1 and 4 bits the last used byte is only partly
    // filled and rows carry padding.
    const int width = 13, height = 5;
    UniqueHandle source = MakeDib(width, height, GetParam());
    FillPattern(source.get());
    const uint64_t before = Checksum(source.get());

    UniqueHandle flipped(PXMImgFlip(source.get()));
    UniqueHandle mirrored(PXMImgMirror(source.get()));
    ASSERT_TRUE(flipped && mirrored) << LastError();
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Checksum(source.get()), before);
    EXPECT_EQ(FolioMemSize(flipped.get()), FolioMemSize(source.get()));
    EXPECT_EQ(Table(mirrored.get()), Table(source.get()));
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(Value(flipped.get(), x, r), Value(source.get(), x, height - 1 - r)) << x << "," << r;
            EXPECT_EQ(Value(mirrored.get(), x, r), Value(source.get(), width - 1 - x, r)) << x << "," << r;
        }
    // Row padding of the mirror stays zero.
    auto bytes = Bytes(mirrored.get());
    const size_t rowBytes = folio::dib::RowBytes(width, GetParam());
    // used counts the bytes that hold pixels, for example (13 * 4 + 7) / 8 = 7 at 4 bits; only
    // whole bytes from there to rowBytes are checked, not the spare bits inside the last used
    // byte.
    const size_t used = (size_t(width) * GetParam() + 7) / 8;
    for (int r = 0; r < height; ++r)
        for (size_t i = used; i < rowBytes; ++i)
            EXPECT_EQ(bytes[folio::dib::RowOffset(GetParam(), width, r) + i], 0) << r;
}

// 0.005 degrees is under the hundredth, so everything Bytes returns must equal the source exactly.
TEST(Rotate, BelowAHundredthOfADegreeIsAnUnchangedCopy) {
    UniqueHandle source = MakeDib(9, 4, 24);
    FillPattern(source.get());
    UniqueHandle turned(PXMImgRotate(source.get(), 0.005f, 1));
    ASSERT_TRUE(turned);
    EXPECT_EQ(Bytes(turned.get()), Bytes(source.get()));
}

TEST(Rotate, FortyFiveDegreesGrowsTheSquareAndFillsTheCorners) {
    UniqueHandle source = Uniform24(100, 100, {90, 120, 150});
    const uint64_t before = Checksum(source.get());
    // 0x100 has a low byte of 0, so it fills black just as 0 does.
    for (int white : {1, 0, 0x100}) {  // BOOL: only the low byte counts
        UniqueHandle turned(PXMImgRotate(source.get(), 45.0f, white));
        ASSERT_TRUE(turned);
        auto header = Header(turned.get());
        EXPECT_EQ(header.width, 141);  // (100 * 46341 * 2 + 32768) >> 16
        EXPECT_EQ(header.height, 141);
        EXPECT_EQ(header.sizeImage, folio::dib::RowBytes(141, 24) * 141);
        const uint8_t fill = (white & 0xFF) ? 255 : 0;
        // Corners lie outside the turned square; (10, 10) is about 121 pixels from the centre
        // along the diagonals, well past the square's half diagonal of about 70.7.
        for (auto [x, r] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}, {10, 10}})
            EXPECT_EQ(Pixel24(turned.get(), x, r), (Bgr{fill, fill, fill})) << x << "," << r;
        // The source is one colour, so blended and copied pixels keep it and only inside versus
        // outside matters; (70, 3) is about 67 rows above the centre on the vertical axis, just
        // inside the tip.
        EXPECT_EQ(Pixel24(turned.get(), 70, 70), (Bgr{90, 120, 150}));
        EXPECT_EQ(Pixel24(turned.get(), 70, 3), (Bgr{90, 120, 150}));
    }
    EXPECT_EQ(Checksum(source.get()), before);
}

// At 90 degrees destination column k shows source row k - 1 and destination
// row j shows source column W - 1 - j: the top edge becomes the right side.
TEST(Rotate, NinetyDegreesWithoutBlending) {
    // Three entries with no gray ramp; the 1-bit case uses only the first two.
    const std::vector<folio::dib::RgbQuad> noGray = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 128, 0}};
    for (int bitCount : {1, 4, 8}) {
        SCOPED_TRACE(bitCount);
        const int width = 11, height = 6;
        UniqueHandle source = MakeDib(width, height, bitCount, noGray);
        FillPattern(source.get());
        UniqueHandle turned(PXMImgRotate(source.get(), 90.0f, 1));
        ASSERT_TRUE(turned);
        ASSERT_EQ(Header(turned.get()).width, height);
        ASSERT_EQ(Header(turned.get()).height, width);
        // The highest index at each depth: 1, 15 or 255.
        const uint32_t fill = (1u << bitCount) - 1;
        for (int j = 0; j < width; ++j) {
            EXPECT_EQ(Index(turned.get(), 0, j), fill);
            // With c = 0 and s = 65536 the row formula gives sy = k - 1, so k = 0 maps to source
            // row -1 and shows fill; only k >= 1 is compared.
            for (int k = 1; k < height; ++k)
                EXPECT_EQ(Index(turned.get(), k, j), Index(source.get(), width - 1 - j, k - 1))
                    << k << "," << j;
        }
    }
}

// 0.02 degrees: C = 65536, S = 23, so sx = k - 1 and sy = j - 1. In the lower
// right quarter (2k >= W, 2j <= H) the small sine terms leave fx = fy = 4 and
// inner pixels are the rounded mean of a 2x2 block (elsewhere they tip one
// fraction to 3); pixels over the source border are copied; column 0 and
// row 0 are fill.
TEST(Rotate, TwoHundredthsOfADegreeBlendsTwoByTwoBlocks) {
    const int size = 12;
    UniqueHandle source = MakeDib(size, size, 24);
    FillPattern(source.get());
    // White = 0, so column 0 and row 0 must be black.
    UniqueHandle turned(PXMImgRotate(source.get(), 0.02f, 0));
    ASSERT_TRUE(turned);
    ASSERT_EQ(Header(turned.get()).width, size);
    ASSERT_EQ(Header(turned.get()).height, size);
    for (int i = 0; i < size; ++i) {
        EXPECT_EQ(Pixel24(turned.get(), 0, i), (Bgr{0, 0, 0}));
        EXPECT_EQ(Pixel24(turned.get(), i, 0), (Bgr{0, 0, 0}));
    }
    // k stops at 11, so sx is at most 10 and only the left and top borders (sx or sy equal to 0)
    // need the copy case.
    for (int j = 1; j <= size / 2; ++j)
        for (int k = size / 2; k < size; ++k) {
            const int sx = k - 1, sy = j - 1;
            uint32_t expected = 0;
            if (sx == 0 || sy == 0) {
                expected = Value(source.get(), sx, sy);
            } else {
                for (int shift : {0, 8, 16}) {
                    uint32_t sum = 0;
                    for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                        sum += (Value(source.get(), sx + dx, sy + dy) >> shift) & 0xFF;
                    // With fx = fy = 4 each pixel weighs 16 of 64, so this rounds the mean: values
                    // 10, 20, 30 and 42 sum to 102, and (1632 + 32) >> 6 = 26.
                    expected |= ((16 * sum + 32) >> 6) << shift;
                }
            }
            EXPECT_EQ(Value(turned.get(), k, j), expected) << k << "," << j;
        }
}

// Two colours in, rotated 30 degrees: a gray ramp blends new values in
// between, the 256-colour system table only picks indices.
TEST(Rotate, EightBitBlendsOnlyWithTheGrayRamp) {
    for (bool gray : {true, false}) {
        // Both sources get the same two indices, 200 and 40, so only the table differs between the
        // runs.
        UniqueHandle source =
            gray ? MakeDib(40, 40, 8, GrayTable(256)) : UniqueHandle(PXMCreateHandle(40, 40, 2));
        for (int r = 0; r < 40; ++r)
            for (int x = 0; x < 40; ++x) SetIndex(source.get(), x, r, (x / 5 + r / 5) % 2 ? 200 : 40);
        UniqueHandle turned(PXMImgRotate(source.get(), 30.0f, 1));
        ASSERT_TRUE(turned);
        bool blended = false;
        auto header = Header(turned.get());
        for (int r = 0; r < header.height; ++r)
            for (int x = 0; x < header.width; ++x) {
                uint32_t index = Index(turned.get(), x, r);
                // 255 is left out as the index written where no source pixel lands, since white =
                // 1.
                if (index != 200 && index != 40 && index != 255) blended = true;
            }
        // Any third index counts as blended, and only the gray ramp may produce one.
        EXPECT_EQ(blended, gray);
    }
}

// Every pixel of a blended turn (24-bit and gray) against the position
// formula worked out pixel by pixel: fill outside the source, a copy over its
// border, else the 2x2 blend in eighths. Narrow and tiny pictures included,
// where the inner area is empty.
TEST(Rotate, BlendedPixelsFollowThePositionFormula) {
    struct Shape {
        int width, height, bitCount;
    };
    // Widths or heights of 1 and 2 leave no pixel with neighbours on all sides, so those shapes
    // test only fill and border copies.
    const Shape shapes[] = {{37, 23, 24}, {64, 3, 24}, {1, 9, 24}, {9, 1, 24},
                            {2, 2, 24},   {33, 17, 8}, {1, 1, 8},  {3, 40, 8}};
    // Angles past 90 degrees make c or s negative, which is why the size formula takes absolute
    // values.
    const float angles[] = {30.0f, -97.5f, 0.02f, 45.0f, 179.3f, 270.0f, -12.25f};
    for (const Shape& shape : shapes) {
        UniqueHandle source = shape.bitCount == 24 ? MakeDib(shape.width, shape.height, 24)
                                                   : MakeDib(shape.width, shape.height, 8, GrayTable(256));
        FillPattern(source.get());
        const int64_t w = shape.width, h = shape.height;
        for (float angle : angles) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(shape.bitCount) +
                         " at " + std::to_string(angle));
            const double theta = double(angle) * 3.14159265358979 / 180.0;
            // Values are rounded by adding 0.5 and truncating: at 30 degrees c = 56756 and s =
            // 32768, so a 37 x 23 picture turns to (37 * 56756 + 23 * 32768 + 32768) >> 16 = 44 by
            // 38.
            const int64_t c = int32_t(std::cos(theta) * 65536.0 + 0.5),
                          s = int32_t(std::sin(theta) * 65536.0 + 0.5);
            const int64_t newWidth = (w * std::llabs(c) + h * std::llabs(s) + 32768) >> 16;
            const int64_t newHeight = (h * std::llabs(c) + w * std::llabs(s) + 32768) >> 16;
            for (int white : {1, 0}) {
                UniqueHandle turned(PXMImgRotate(source.get(), angle, white));
                ASSERT_TRUE(turned) << LastError();
                ASSERT_EQ(Header(turned.get()).width, newWidth);
                ASSERT_EQ(Header(turned.get()).height, newHeight);
                const uint32_t fill = white ? (shape.bitCount == 24 ? 0xFFFFFFu : 0xFFu) : 0u;
                int wrong = 0;
                for (int64_t j = 0; j < newHeight; ++j)
                    for (int64_t k = 0; k < newWidth; ++k) {
                        // Destination offsets from the centre are doubled to half pixels and
                        // multiplied by 16.16 values, so x and y are in units of 1/131072 pixel;
                        // adding (w + 1) * 65536 shifts by (w + 1) / 2 pixels, and sx = (x >> 17)
                        // - 1.
                        const int64_t x = (2 * k - newWidth) * c - (2 * j - newHeight) * s + (w + 1) * 65536;
                        const int64_t y = (2 * j - newHeight) * c + (2 * k - newWidth) * s + (h + 1) * 65536;
                        const int64_t sx = (x >> 17) - 1, sy = (y >> 17) - 1;
                        uint32_t expected = fill;
                        // Source pixels on the outer border are copied without blending, because
                        // their right or lower neighbour would lie outside.
                        if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                            expected = Value(source.get(), int(sx), int(sy));
                            if (sx > 0 && sy > 0 && sx < w - 1 && sy < h - 1) {
                                // Bits 14 to 16 are the eighths just below the whole-pixel bit 17,
                                // so fx and fy run from 0 to 7.
                                const int64_t fx = (x >> 14) & 7, fy = (y >> 14) & 7;
                                const uint32_t p00 = Value(source.get(), int(sx), int(sy));
                                const uint32_t p10 = Value(source.get(), int(sx + 1), int(sy));
                                const uint32_t p01 = Value(source.get(), int(sx), int(sy + 1));
                                const uint32_t p11 = Value(source.get(), int(sx + 1), int(sy + 1));
                                expected = 0;
                                for (int shift = 0; shift < (shape.bitCount == 24 ? 24 : 8); shift += 8) {
                                    auto at = [&](uint32_t v) { return int64_t((v >> shift) & 0xFF); };
                                    const int64_t sum = (8 - fx) * (8 - fy) * at(p00) +
                                                        fx * (8 - fy) * at(p10) + (8 - fx) * fy * at(p01) +
                                                        fx * fy * at(p11);
                                    // The four weights always total 64, so adding 32 before the
                                    // shift rounds: fx = 2, fy = 0 between 0 and 64 gives (16 * 64
                                    // + 32) >> 6 = 16, a quarter of the way.
                                    expected |= uint32_t((sum + 32) >> 6) << shift;
                                }
                            }
                        }
                        // Only the first three wrong pixels of a turn are reported; the rest are
                        // just counted.
                        if (Value(turned.get(), int(k), int(j)) != expected && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << k << "," << j;
                    }
                EXPECT_EQ(wrong, 0) << "white " << white;
            }
        }
    }
}

// left, top, right and bottom go to PXMImgCrop as given, so they may be reversed or lie partly off
// the picture.
struct CropCase {
    int left, top, right, bottom;
    int x0, y0, width, height;  // expected: top-left source column and row (from the top), size
};

class Crop : public ::testing::TestWithParam<CropCase> {};
// The source is 20 x 14; edges are inclusive and clamped, so (-4, -4, 2, 3) keeps columns 0 to 2
// and rows 0 to 3, and (12, 3, 40, 7) keeps 8 columns and 5 rows.
INSTANTIATE_TEST_SUITE_P(Rectangles, Crop,
                         ::testing::Values(CropCase{0, 0, 1, 1, 0, 0, 2, 2},       // edges included
                                           CropCase{5, 5, 10, 10, 5, 5, 6, 6},     //
                                           CropCase{10, 10, 5, 5, 5, 5, 6, 6},     // reordered
                                           CropCase{12, 3, 40, 7, 12, 3, 8, 5},    // cut at the right edge
                                           CropCase{-4, -4, 2, 3, 0, 0, 3, 4},     // cut at the top left
                                           CropCase{19, 0, 25, 1, 19, 0, 1, 2}));  // one column left

TEST_P(Crop, CutsTheRectangleAtEveryDepth) {
    const CropCase c = GetParam();
    const int width = 20, height = 14;
    for (int bitCount : {1, 4, 8, 24}) {
        SCOPED_TRACE(bitCount);
        UniqueHandle source = MakeDib(width, height, bitCount, kBlackWhite);
        FillPattern(source.get());
        const uint64_t before = Checksum(source.get());
        UniqueHandle cut(PXMImgCrop(source.get(), c.left, c.top, c.right, c.bottom));
        ASSERT_TRUE(cut) << LastError();
        EXPECT_EQ(Checksum(source.get()), before);
        auto header = Header(cut.get());
        ASSERT_EQ(header.width, c.width);
        ASSERT_EQ(header.height, c.height);
        EXPECT_EQ(header.sizeImage, folio::dib::RowBytes(c.width, bitCount) * c.height);
        EXPECT_EQ(Table(cut.get()), Table(source.get()));
        // Destination row i (from the bottom) is source row H - 1 - bottom + i.
        const int bottom = c.y0 + c.height - 1;
        // Example (5, 5, 10, 10): the bottom kept row from the top is 10, so destination row 0 is
        // stored source row 14 - 1 - 10 = 3.
        for (int i = 0; i < c.height; ++i)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(Value(cut.get(), x, i), Value(source.get(), c.x0 + x, height - 1 - bottom + i))
                    << x << "," << i;
    }
}

// Refused: equal left and right, equal top and bottom, a rectangle wholly to the right, wholly to
// the left, and wholly below.
TEST(CropRefusal, EqualEdgesOrNothingInsideGiveC1007) {
    UniqueHandle source = MakeDib(20, 10, 24);
    for (auto [l, t, r, b] :
         {std::array{3, 2, 3, 8}, {1, 4, 9, 4}, {25, 0, 30, 5}, {-9, 0, -2, 5}, {0, 12, 5, 20}}) {
        EXPECT_EQ(PXMImgCrop(source.get(), l, t, r, b), nullptr);
        EXPECT_EQ(LastError(), "error C1007:  crop range is zero");
    }
}

TEST(Delete, FillsTheRectangleByDepth) {
    struct Case {
        int bitCount;
        uint32_t colour;
        uint32_t expected;  // Value() of a filled pixel
    };
    // 8 bits: the first pure white entry, whatever the colour.
    std::vector<folio::dib::RgbQuad> table(256, {10, 20, 30, 0});
    table[9] = {255, 255, 255, 0};
    table[200] = {255, 255, 255, 0};
    // At 24 bits the colour's byte order comes out reversed in Value: 0x0A141E reads back as
    // 0x1E140A.
    for (Case c : {Case{24, 0x0A141E, 0x1E140A}, Case{1, 0, 0}, Case{1, 0x000100, 1}, Case{8, 0x123456, 9}}) {
        SCOPED_TRACE(c.bitCount);
        const int width = 12, height = 8;
        UniqueHandle source = MakeDib(width, height, c.bitCount, c.bitCount == 8 ? table : kBlackWhite);
        FillPattern(source.get());
        const uint64_t before = Checksum(source.get());
        // (0, 5, 10, 2) works as (0, 2, 10, 5): rows 2..5 from the top, columns 0..10.
        UniqueHandle filled(PXMImgDelete(source.get(), 0, 5, 10, 2, c.colour));
        ASSERT_TRUE(filled) << LastError();
        EXPECT_EQ(Checksum(source.get()), before);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x) {
                // Value counts rows from the bottom, while the rectangle counts them from the top.
                const int fromTop = height - 1 - r;
                const bool inside = x <= 10 && fromTop >= 2 && fromTop <= 5;
                EXPECT_EQ(Value(filled.get(), x, r), inside ? c.expected : Value(source.get(), x, r))
                    << x << "," << r;
            }
    }
}

// Unlike crop, a delete rectangle wholly outside the picture is not refused; it returns an
// unchanged copy.
TEST(Delete, ClampsAndRefuses) {
    UniqueHandle source = MakeDib(10, 10, 24);
    FillPattern(source.get());
    UniqueHandle clamped(PXMImgDelete(source.get(), -5, -5, 50, 50, 0xFFFFFF));
    ASSERT_TRUE(clamped);
    for (int r = 0; r < 10; ++r) EXPECT_EQ(Pixel24(clamped.get(), 9, r), (Bgr{255, 255, 255}));
    UniqueHandle outside(PXMImgDelete(source.get(), 20, 0, 30, 5, 0xFFFFFF));
    ASSERT_TRUE(outside);
    EXPECT_EQ(Bytes(outside.get()), Bytes(source.get()));

    // Equal left and right edges leave no width and give C1008.
    EXPECT_EQ(PXMImgDelete(source.get(), 4, 1, 4, 8, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1008:  delete range is zero");
    // Delete takes 1, 8 and 24 bits in the tests above, but refuses 4 bits.
    UniqueHandle fourBit = MakeDib(10, 10, 4);
    EXPECT_EQ(PXMImgDelete(fourBit.get(), 0, 0, 5, 5, 0), nullptr);
    EXPECT_EQ(LastError(), "error C1002: not support this image format");
}

// Columns count from 0 and rows from 1 at the top, so on a 3-row picture y = 1 is stored row 2 and
// y = 3 is stored row 0.
TEST(PixelColor, RowsCountFromOneAtTheTop) {
    UniqueHandle picture = MakeDib(4, 3, 24);
    SetPixel24(picture.get(), 0, 2, {1, 2, 3});  // top-left
    SetPixel24(picture.get(), 3, 0, {4, 5, 6});  // bottom-right
    PXMColor colour{};
    ASSERT_EQ(PXMImgGetPixelColor(picture.get(), 0, 1, &colour), 1);
    EXPECT_EQ((std::array{colour.blue, colour.green, colour.red}), (std::array{1, 2, 3}));
    ASSERT_EQ(PXMImgGetPixelColor(picture.get(), 3, 3, &colour), 1);
    EXPECT_EQ((std::array{colour.blue, colour.green, colour.red}), (std::array{4, 5, 6}));
    // Rejected: row 0, column 4 (the width), column -1 and row 4 (past the height); the setter
    // refuses the same positions with the same text.
    for (auto [x, y] : {std::pair{0, 0}, {4, 1}, {-1, 1}, {0, 4}}) {
        EXPECT_EQ(PXMImgGetPixelColor(picture.get(), x, y, &colour), 0);
        EXPECT_EQ(LastError(), "error C1010:  pos is out of image");
        EXPECT_EQ(PXMImgSetPixelColor(picture.get(), x, y, &colour), nullptr);
        EXPECT_EQ(LastError(), "error C1010:  pos is out of image");
    }
}

TEST(PixelColor, SetterWritesBytesOrTheNearestEntry) {
    UniqueHandle picture = MakeDib(4, 3, 24);
    const uint64_t before = Checksum(picture.get());
    PXMColor colour{10, 20, 30};
    // Row 1 is the top row, stored as row 2.
    UniqueHandle set(PXMImgSetPixelColor(picture.get(), 2, 1, &colour));
    ASSERT_TRUE(set);
    EXPECT_EQ(Pixel24(set.get(), 2, 2), (Bgr{10, 20, 30}));
    EXPECT_EQ(Checksum(picture.get()), before);

    // The same colour twice: the lower index; an absent colour: the nearest.
    std::vector<folio::dib::RgbQuad> table(256, {0, 0, 0, 0});
    // Entries 5 and 7 both hold the exact colour, so the setter must take the lower index.
    table[5] = table[7] = {10, 20, 30, 0};
    table[9] = {200, 200, 200, 0};
    UniqueHandle palette = MakeDib(4, 3, 8, table);
    UniqueHandle exact(PXMImgSetPixelColor(palette.get(), 1, 3, &colour));
    // Every channel is within 10 of entry 9's 200, so entry 9 is far nearer than the black
    // entries.
    PXMColor near{190, 210, 199};
    UniqueHandle nearest(PXMImgSetPixelColor(palette.get(), 1, 3, &near));
    ASSERT_TRUE(exact && nearest);
    EXPECT_EQ(Index(exact.get(), 1, 0), 5u);
    EXPECT_EQ(Index(nearest.get(), 1, 0), 9u);
    PXMColor read{};
    ASSERT_EQ(PXMImgGetPixelColor(nearest.get(), 1, 3, &read), 1);
    EXPECT_EQ((std::array{read.blue, read.green, read.red}), (std::array{200, 200, 200}));
}

// Null, freed, unsupported and damaged handles: the documented text and result,
// and nothing read outside the block.
TEST(BadHandles, AreRefusedWithTheirTexts) {
    const std::string nullText = "error C1001: image handle is null";
    const std::string formatText = "error C1002: not support this image format";
    // Sixteen bits: rotate and the getter refuse it, while flip accepts it below.
    UniqueHandle sixteen = MakeDib(8, 8, 16);
    FolioHandle freed = PXMCreateHandle(8, 8, 1);
    FolioMemFree(freed);
    // A zero-filled 60-byte block whose header claims 100 x 100 pixels at 24 bits, far more than
    // the block holds.
    UniqueHandle damaged(FolioMemAlloc(FOLIO_MEM_ZEROINIT, 60));
    {
        folio::HandleLock lock(damaged.get());
        folio::dib::InfoHeader header;
        header.width = 100, header.height = 100, header.bitCount = 24;
        folio::dib::WriteHeader(lock.data(), header);  // claims rows the block does not hold
    }
    PXMColor colour{};
    // The calls run in order, so LastError afterwards holds the text set by the last one, the
    // getter.
    auto calls = [&](FolioHandle h) {
        return std::vector<bool>{PXMImgFlip(h) != nullptr,
                                 PXMImgMirror(h) != nullptr,
                                 PXMImgRotate(h, 30, 1) != nullptr,
                                 PXMImgCrop(h, 0, 0, 3, 3) != nullptr,
                                 PXMImgDelete(h, 0, 0, 3, 3, 0) != nullptr,
                                 PXMImgSetPixelColor(h, 0, 1, &colour) != nullptr,
                                 PXMImgGetPixelColor(h, 0, 1, &colour) != 0};
    };
    for (bool made : calls(nullptr)) EXPECT_FALSE(made);
    EXPECT_EQ(LastError(), nullText);
    // Flip on its own must set the null text as well, not only when it follows the other calls.
    EXPECT_EQ(PXMImgFlip(nullptr), nullptr);
    EXPECT_EQ(LastError(), nullText);
    // A freed handle and a damaged one both give the format text, not the null text.
    for (FolioHandle h : {freed, damaged.get()}) {
        for (bool made : calls(h)) EXPECT_FALSE(made);
        EXPECT_EQ(LastError(), formatText);
    }
    EXPECT_EQ(PXMImgRotate(sixteen.get(), 30, 1), nullptr);
    EXPECT_EQ(LastError(), formatText);
    EXPECT_EQ(PXMImgGetPixelColor(sixteen.get(), 0, 1, &colour), 0);
    EXPECT_EQ(LastError(), formatText);
    // A success empties the text.
    UniqueHandle flipped(PXMImgFlip(sixteen.get()));
    EXPECT_TRUE(flipped);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace pixmill::test
