/*
 * Tests the DIB layout helpers: row padding, palette and pixel offsets, the header written by
 * Create and checked by CheckedHeader, refusal of huge or inconsistent sizes, the gray palette,
 * and conversion between dpi and pels per metre. Image blocks are handles from the handle
 * allocator, accessed through HandleLock.
 */
#include <gtest/gtest.h>

#include "folio/dib.hpp"
#include "folio/handle.hpp"

using namespace folio::dib;

TEST(Dib, RowBytesArePaddedToFourBytes) {
    struct Case {
        int width, bits;
        size_t bytes;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {7, 4, 4},   {9, 4, 8},
                 {3, 8, 4}, {5, 8, 8},  {1, 24, 4}, {5, 24, 16}, {2480, 24, 7440}};
    // Rows round up to whole four-byte units: 33 one-bit pixels need 5 bytes and pad to 8, and 5
    // pixels at 24 bits need 15 bytes and pad to 16.
    for (auto c : cases) EXPECT_EQ(RowBytes(c.width, c.bits), c.bytes) << c.width << "x" << c.bits;
}

TEST(Dib, LayoutOffsets) {
    EXPECT_EQ(PaletteEntries(1), 2u);
    EXPECT_EQ(PaletteEntries(8), 256u);
    EXPECT_EQ(PaletteEntries(24), 0u);
    // A 4-bit image has 16 palette entries of 4 bytes after the 40-byte header, hence 40 + 64. Row
    // 2 of an 8-bit image 5 pixels wide lies two 8-byte rows past the header and the 1024-byte
    // palette.
    EXPECT_EQ(PixelOffset(4), 40u + 64u);
    EXPECT_EQ(RowOffset(8, 5, 2), 40u + 1024u + 16u);
}

TEST(Dib, CreateWritesAConsistentHeader) {
    folio::UniqueHandle h(Create(10, 3, 8));
    ASSERT_TRUE(h);
    // Ten 8-bit pixels pad to 12-byte rows, and three rows give the 36 bytes checked as sizeImage
    // below.
    EXPECT_EQ(FolioMemSize(h.get()), 40u + 1024u + 12u * 3u);
    folio::HandleLock lock(h.get());
    auto header = CheckedHeader(lock.data(), lock.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 10);
    EXPECT_EQ(header->height, 3);
    EXPECT_EQ(header->bitCount, 8);
    EXPECT_EQ(header->clrUsed, 256u);
    EXPECT_EQ(header->sizeImage, 36u);
}

TEST(Dib, HostileSizesAreRefused) {
    EXPECT_FALSE(BlockSize(0, 10, 24));
    EXPECT_FALSE(BlockSize(10, -1, 24));
    // 100000 × 100000 pixels at 3 bytes each is about 30 GB.
    EXPECT_FALSE(BlockSize(100000, 100000, 24));  // beyond 4 GiB
    EXPECT_EQ(Create(1 << 30, 1 << 30, 24), nullptr);

    folio::UniqueHandle h(Create(4, 4, 24));
    folio::HandleLock lock(h.get());
    EXPECT_FALSE(CheckedHeader(lock.data(), lock.size() - 1));  // rows cut short
    InfoHeader header = ReadHeader(lock.data());
    header.height = 5;
    // Claiming one more row than the block holds must make the header check fail.
    WriteHeader(lock.data(), header);
    EXPECT_FALSE(CheckedHeader(lock.data(), lock.size()));
}

TEST(Dib, GrayPaletteRamps) {
    folio::UniqueHandle h(Create(1, 1, 4));
    folio::HandleLock lock(h.get());
    SetGrayPalette(lock.data(), 4);
    const RgbQuad* table = Palette(lock.data());
    EXPECT_EQ(table[0].red, 0);
    // A 4-bit gray ramp steps by 255 / 15 = 17 per entry.
    EXPECT_EQ(table[1].green, 17);
    EXPECT_EQ(table[15].blue, 255);
}

TEST(Dib, ResolutionRuleRoundsAndClampsToTheField) {
    struct Case {
        double dpi;
        int32_t ppm;
    } toPpm[] = {{200, 7874},       {300, 11811},          {96, 3780}, {0, 0},
                 {-200, -7874},     {54546085, INT32_MAX},  // what a BMP header of nearly 2^31 reads as
                 {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    // Conversion multiplies by about 39.37 inches per metre and rounds, so 96 dpi gives 3779.5,
    // which rounds to 3780. Results outside the int32 range clamp to its ends.
    for (const auto& c : toPpm) EXPECT_EQ(folio::dib::DpiToPelsPerMeter(c.dpi), c.ppm) << c.dpi;
    struct Back {
        double ppm;
        int32_t dpi;
    } toDpi[] = {{7874, 200}, {11811, 300}, {0, 0}, {INT32_MAX, 54546085}, {-7874, -199}};
    for (const auto& c : toDpi) EXPECT_EQ(folio::dib::PelsPerMeterToDpi(c.ppm), c.dpi) << c.ppm;
    EXPECT_EQ(folio::dib::ClampedResolution(4294967294.0), INT32_MAX);
    // The fraction is dropped, so 5905.9 gives 5905, and a value above INT32_MAX clamps to
    // INT32_MAX.
    EXPECT_EQ(folio::dib::ClampedResolution(5905.9), 5905);
}
