// Watermark stamping: target size, tiling, promotion and blending on small
// pictures whose every pixel is known.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fakes.hpp"
#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "viewer/watermark.hpp"

namespace folio::viewer {
namespace {
using testing::FakeLibraries;
using testing::TempFolder;
using testing::WritePictureFile;

// A picture whose pixel (x, row) is value(x, row): the index for 1, 4 and 8
// bits, the blue byte for 24 bits (green = blue + 1, red = blue + 2).
UniqueHandle Make(int width, int height, int bits, const std::function<int(int, int)>& value) {
    // The lock is held for the whole fill and ends when the function returns the handle.
    UniqueHandle dib(dib::Create(width, height, bits));
    HandleLock lock(dib.get());
    // Indexed pixels written below are read through this grey palette by the promotion and blend
    // code under test.
    dib::SetGrayPalette(lock.data(), bits);
    for (int y = 0; y < height; ++y) {
        // Rows are reached through RowOffset, so y = 0 is the first stored row, which the blend
        // tests below call the bottom row.
        unsigned char* row = lock.data() + dib::RowOffset(bits, width, y);
        for (int x = 0; x < width; ++x) {
            int v = value(x, y);
            if (bits == 24) {
                // The casts wrap, so the value 255 gives the bytes (255, 0, 1).
                row[3 * x] = static_cast<unsigned char>(v);
                row[3 * x + 1] = static_cast<unsigned char>(v + 1);
                row[3 * x + 2] = static_cast<unsigned char>(v + 2);
            } else if (bits == 8) {
                row[x] = static_cast<unsigned char>(v);
            } else if (bits == 4) {
                // Even columns take the high nibble and odd columns the low one. The bits are ORed
                // in, so a neighbour written earlier into the same byte is kept.
                row[x / 2] |= static_cast<unsigned char>((v & 15) << ((x & 1) ? 0 : 4));
            } else if (v) {
                // One bit per pixel with the leftmost in the top bit: column 9 sets 0x40 in byte
                // 1. A zero value writes nothing.
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
            }
        }
    }
    return dib;
}

// Bytes of pixel (x, row): three for 24 bits, else the index.
std::vector<int> Pixel(FolioHandle handle, int x, int y) {
    HandleLock lock(handle);
    // The depth and width come from the picture's own header, so one helper serves every depth.
    auto h = dib::CheckedHeader(lock.data(), lock.size());
    const unsigned char* row = lock.data() + dib::RowOffset(h->bitCount, h->width, y);
    switch (h->bitCount) {
        case 24:
            return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        case 8:
            return {row[x]};
        case 4:
            // Mirrors Make: even columns sit in the high nibble.
            return {(x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4};
        default:
            // For 1 bit, and for any depth not listed above, this reads the bit at 0x80 >> (x &
            // 7).
            return {(row[x / 8] >> (7 - (x & 7))) & 1};
    }
}

dib::InfoHeader Header(FolioHandle handle) {
    HandleLock lock(handle);
    // The header is copied out so the lock ends before the caller inspects it.
    return *dib::CheckedHeader(lock.data(), lock.size());
}

TEST(ViewerWatermark, TargetSize) {
    struct Case {
        // Page width and height, watermark width and height, then the expected target width and
        // height.
        int pw, ph, ww, wh, tw, th;
    } cases[] = {
        {2000, 3000, 400, 100, 1500, 375},
        {60, 40, 100, 100, 30, 29},    // 30 / 100 lies just below 0.3 in double precision
        {300, 50, 100, 300, 150, 50},  // a tall watermark is held to the page height
        {1, 1, 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        WatermarkSize s = WatermarkTargetSize(c.pw, c.ph, c.ww, c.wh);
        // The failure message names the page size of the case.
        EXPECT_EQ(s.width, c.tw) << c.pw << "x" << c.ph;
        EXPECT_EQ(s.height, c.th) << c.pw << "x" << c.ph;
    }
}

TEST(ViewerWatermark, TileRepeatsFromTheFirstStoredRowAndColumn) {
    for (int bits : {1, 4, 8, 24}) {
        // mod keeps each value within the range of the depth.
        const int mod = bits == 1 ? 2 : bits == 4 ? 16 : 256;
        auto value = [&](int x, int y) { return (x * 7 + y * 3) % mod; };
        // 5 x 3 divides neither 12 nor 8, so the last copies are cut in both directions: columns
        // 10 and 11 repeat tile columns 0 and 1, and rows 6 and 7 repeat rows 0 and 1.
        UniqueHandle tile = Make(5, 3, bits, value);
        UniqueHandle tiled(TileImage(tile.get(), 12, 8));
        ASSERT_TRUE(tiled) << bits;
        dib::InfoHeader h = Header(tiled.get());
        EXPECT_EQ(h.width, 12);
        EXPECT_EQ(h.height, 8);
        EXPECT_EQ(h.bitCount, bits);
        // The tiled picture keeps the tile's depth, and its image size counts the padded rows.
        EXPECT_EQ(h.sizeImage, dib::RowBytes(12, bits) * 8);
        // Every pixel (x, y) must equal tile pixel (x % 5, y % 3), so copies begin at stored row 0
        // and column 0.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(Pixel(tiled.get(), x, y), Pixel(tile.get(), x % 5, y % 3))
                    << bits << " " << x << "," << y;
    }
    UniqueHandle tile = Make(4, 4, 24, [](int, int) { return 1; });
    // A zero target width, a null tile and a 32-bit tile each give no picture.
    EXPECT_EQ(TileImage(tile.get(), 0, 5), nullptr);
    EXPECT_EQ(TileImage(nullptr, 5, 5), nullptr);
    UniqueHandle wide(dib::Create(4, 4, 32));
    EXPECT_EQ(TileImage(wide.get(), 5, 5), nullptr);
}

TEST(ViewerWatermark, TileOfTheWorkedExample) {
    // A 1500 x 375 watermark over a 2000 x 3000 page: twice across (the second
    // copy cut after 500 columns), exactly 8 times down.
    UniqueHandle mark = Make(1500, 375, 24, [](int x, int y) { return (x + y) & 0x7F; });
    UniqueHandle tiled(TileImage(mark.get(), 2000, 3000));
    ASSERT_TRUE(tiled);
    // Column 1500 starts the second copy across.
    EXPECT_EQ(Pixel(tiled.get(), 1500, 0), Pixel(mark.get(), 0, 0));
    // The last page pixel is tile pixel (499, 374), the end of the cut copy.
    EXPECT_EQ(Pixel(tiled.get(), 1999, 2999), Pixel(mark.get(), 499, 374));
    // Row 2625 = 375 * 7 begins the eighth copy down, so it repeats tile row 0.
    EXPECT_EQ(Pixel(tiled.get(), 1499, 375 * 7), Pixel(mark.get(), 1499, 0));
}

TEST(ViewerWatermark, PromoteUsesTheColourTable) {
    for (int bits : {1, 4, 8}) {
        const int mod = 1 << bits;
        // Nine columns leave the 1-bit and 4-bit rows ending partway through a byte.
        UniqueHandle page = Make(9, 2, bits, [&](int x, int y) { return (x + 5 * y) % mod; });
        {
            HandleLock lock(page.get());
            dib::RgbQuad* table = dib::Palette(lock.data());
            // The entries make the three colour bytes differ, so each pixel identifies its index.
            // Pixel expects them in the table's field order.
            for (int i = 0; i < mod; ++i) table[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x55), 0};
        }
        UniqueHandle promoted(PromoteTo24Bit(page.get()));
        ASSERT_TRUE(promoted);
        dib::InfoHeader h = Header(promoted.get());
        EXPECT_EQ(h.bitCount, 24);
        // A 24-bit result carries no colour table.
        EXPECT_EQ(h.clrUsed, 0u);
        EXPECT_EQ(h.sizeImage, dib::RowBytes(9, 24) * 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x) {
                int i = (x + 5 * y) % mod;
                EXPECT_EQ(Pixel(promoted.get(), x, y), (std::vector<int>{i, 255 - i, i ^ 0x55})) << bits;
            }
    }
    UniqueHandle page = Make(3, 3, 24, [](int, int) { return 0; });
    // A picture that is already 24-bit is not promoted.
    EXPECT_EQ(PromoteTo24Bit(page.get()), nullptr);
}

TEST(ViewerWatermark, AverageBlend24Bit) {
    UniqueHandle page = Make(4, 3, 24, [](int, int) { return 253; });  // (253, 254, 255)
    // Make writes v, v + 1 and v + 2, so the value 0 gives the watermark pixel (0, 1, 2), not
    // black.
    UniqueHandle mark = Make(4, 3, 24, [](int x, int) { return x == 2 ? 253 : 0; });
    BlendResult r = BlendImages(page.get(), mark.get());
    UniqueHandle owned(r.dib);
    ASSERT_TRUE(r.dib);
    // The blend returns a new picture, which owned frees. The page itself must stay as it was.
    ASSERT_NE(r.dib, page.get());
    // (253 + 0, 254 + 1, 255 + 2) / 2 = (126.5, 127.5, 128.5), with the fractions dropped.
    EXPECT_EQ(Pixel(r.dib, 1, 1), (std::vector<int>{126, 127, 128}));  // under the dark pixels
    EXPECT_EQ(Pixel(r.dib, 2, 2), (std::vector<int>{253, 254, 255}));  // under the light ones
    // The first stored row and the first column keep the page's values, even where the watermark
    // is dark.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(r.dib, x, 0), (std::vector<int>{253, 254, 255}));  // bottom row
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Pixel(r.dib, 0, y), (std::vector<int>{253, 254, 255}));   // left column
    EXPECT_EQ(Pixel(page.get(), 1, 1), (std::vector<int>{253, 254, 255}));  // the page itself is untouched
}

TEST(ViewerWatermark, WhitePageUnderBlackAndWhite) {
    UniqueHandle page(dib::Create(3, 3, 24));
    {
        HandleLock lock(page.get());
        // Every row of the page, padding included, becomes 255.
        std::memset(lock.data() + dib::PixelOffset(24), 255, dib::RowBytes(3, 24) * 3);
    }
    UniqueHandle mark(dib::Create(3, 3, 24));
    {
        HandleLock lock(mark.get());
        // Only stored row 2 of the mark is written, which Pixel calls y = 2.
        std::memset(lock.data() + dib::RowOffset(24, 3, 2), 255, dib::RowBytes(3, 24));  // top row white
    }
    UniqueHandle r(BlendImages(page.get(), mark.get()).dib);
    // 255 / 2 = 127.5 is truncated to 127 under a black watermark pixel. Under the white row the
    // page stays 255.
    EXPECT_EQ(Pixel(r.get(), 1, 1), (std::vector<int>{127, 127, 127}));
    EXPECT_EQ(Pixel(r.get(), 1, 2), (std::vector<int>{255, 255, 255}));
}

TEST(ViewerWatermark, AverageBlend8BitReadsTheWatermarkAsGrey) {
    // index = min(255, trunc((b + g + r) / 6 + page / 2)); an 8-bit watermark
    // gives its index in all three bytes, a 1-bit one 0 or 255.
    struct Case {
        // The watermark depth and value, the page index, and the expected result index.
        int markBits, markValue, page, expected;
    } cases[] = {
        {24, 10, 100, 55},   // (10 + 11 + 12) / 6 = 5.5, + 50
        {8, 200, 255, 227},  // 600 / 6 = 100, + 127.5
        {1, 1, 255, 255},    // 765 / 6 = 127.5, + 127.5 = 255
        {1, 0, 201, 100},
    };
    // The last case: a 0 bit gives 0, plus 201 / 2 = 100.5, truncated to 100.
    for (const Case& c : cases) {
        // The page is 8-bit grey, so the result stays indexed and Pixel returns one index.
        UniqueHandle page = Make(3, 3, 8, [&](int, int) { return c.page; });
        UniqueHandle mark = Make(3, 3, c.markBits, [&](int, int) { return c.markValue; });
        UniqueHandle r(BlendImages(page.get(), mark.get()).dib);
        ASSERT_TRUE(r);
        EXPECT_EQ(Pixel(r.get(), 2, 2), std::vector<int>{c.expected}) << c.markBits << " " << c.markValue;
        // Column 0 is not blended and keeps the page index.
        EXPECT_EQ(Pixel(r.get(), 0, 2), std::vector<int>{c.page});
    }
}

TEST(ViewerWatermark, BilevelBlendMakesAGreyPicture) {
    // Columns 0 to 2 are set bits and column 3 is a 0 bit. The watermark is light (200) in column
    // 1 and dark (50) everywhere else.
    UniqueHandle page = Make(4, 3, 1, [](int x, int) { return x != 3; });
    UniqueHandle mark = Make(4, 3, 24, [](int x, int) { return x == 1 ? 200 : 50; });
    UniqueHandle r(BlendImages(page.get(), mark.get()).dib);
    ASSERT_TRUE(r);
    dib::InfoHeader h = Header(r.get());
    // A 1-bit page comes back as 8-bit grey with no resolution set.
    EXPECT_EQ(h.bitCount, 8);
    EXPECT_EQ(h.xPelsPerMeter, 0);
    {
        HandleLock lock(r.get());
        // Entry 77 holding green 77 checks for a grey ramp.
        EXPECT_EQ(dib::Palette(lock.data())[77].green, 77);
    }
    EXPECT_EQ(Pixel(r.get(), 1, 1), std::vector<int>{255});  // light watermark
    EXPECT_EQ(Pixel(r.get(), 2, 1), std::vector<int>{192});  // dark watermark
    EXPECT_EQ(Pixel(r.get(), 3, 1), std::vector<int>{0});    // a 0 bit stays black
    // Row 0 and column 0 lie outside the blended area and keep a set bit's white.
    EXPECT_EQ(Pixel(r.get(), 2, 0), std::vector<int>{255});  // outside the blended area
    EXPECT_EQ(Pixel(r.get(), 0, 2), std::vector<int>{255});
}

TEST(ViewerWatermark, BlendEdgeCases) {
    UniqueHandle mark = Make(3, 3, 24, [](int, int) { return 0; });
    EXPECT_EQ(BlendImages(nullptr, mark.get()).error, BlendError::NullHandle);
    UniqueHandle freed(dib::Create(3, 3, 24));
    FolioHandle dangling = freed.get();
    // reset frees the picture, leaving a handle that can no longer be locked.
    freed.reset();
    EXPECT_EQ(BlendImages(dangling, mark.get()).error, BlendError::LockFailed);

    UniqueHandle deep(dib::Create(3, 3, 32));
    BlendResult same = BlendImages(deep.get(), mark.get());
    // A 32-bit page comes back as the very same handle, so deep stays its only owner.
    EXPECT_EQ(same.dib, deep.get());

    // A watermark of another size is read only where it overlaps the page.
    UniqueHandle page = Make(40, 30, 24, [](int, int) { return 200; });
    // The 5 x 4 mark covers only columns 0 to 4 and rows 0 to 3 of the page.
    UniqueHandle small = Make(5, 4, 24, [](int, int) { return 0; });
    UniqueHandle r(BlendImages(page.get(), small.get()).dib);
    ASSERT_TRUE(r);
    // (200 + 0) / 2, (201 + 1) / 2 and (202 + 2) / 2. Column 5 lies past the mark and keeps the
    // page value.
    EXPECT_EQ(Pixel(r.get(), 4, 3), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(Pixel(r.get(), 5, 3), (std::vector<int>{200, 201, 202}));
    EXPECT_EQ(Pixel(r.get(), 39, 29), (std::vector<int>{200, 201, 202}));
}

TEST(ViewerWatermark, StampWatermark) {
    TempFolder folder;
    FakeLibraries fakes;
    ImageLibraries libraries = fakes.Make();
    // Each file is written with a path, width, height, depth and fill value.
    WritePictureFile(folder / "mark", 100, 100, 24, 0);
    WritePictureFile(folder / "bilevel", 60, 40, 1, 1);
    WritePictureFile(folder / "grey", 60, 40, 8, 200);

    // A bilevel page comes back as a 24-bit stamped picture.
    UniqueHandle stamped(StampWatermark(libraries, folder / "bilevel", folder / "mark"));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(Header(stamped.get()).bitCount, 24);
    // 127 = 255 / 2 truncated, in all three bytes, with the black mark over the bilevel page's
    // white.
    EXPECT_EQ(Pixel(stamped.get(), 1, 1), (std::vector<int>{127, 127, 127}));
    EXPECT_EQ(Pixel(stamped.get(), 0, 0), (std::vector<int>{255, 255, 255}));

    // The resample is asked for 30 x 29.
    int askedWidth = 0, askedHeight = 0;
    // The spy is a copy. Its resample forwards to the original libraries rather than to itself, so
    // it does not recurse.
    ImageLibraries spying = libraries;
    spying.resample = [&](FolioHandle dib, int w, int h, int fast) {
        askedWidth = w;
        askedHeight = h;
        EXPECT_EQ(fast, 1);
        return libraries.resample(dib, w, h, fast);
    };
    UniqueHandle grey(StampWatermark(spying, folder / "grey", folder / "mark"));
    // 30 x 29 matches the TargetSize case for a 60 x 40 page under a 100 x 100 mark.
    EXPECT_EQ(askedWidth, 30);
    EXPECT_EQ(askedHeight, 29);
    // Index 200 comes out as (200, 200, 200), and averaging it with black gives 100.
    EXPECT_EQ(Pixel(grey.get(), 1, 1), (std::vector<int>{100, 100, 100}));

    // A failing resample leaves the watermark as it is.
    spying.resample = [](FolioHandle, int, int, int) -> FolioHandle { return nullptr; };
    UniqueHandle unscaled(StampWatermark(spying, folder / "grey", folder / "mark"));
    // Even without the resample, a picture still comes back.
    EXPECT_TRUE(unscaled);

    // A missing mark or a missing page file gives no picture.
    EXPECT_EQ(StampWatermark(libraries, folder / "grey", folder / "missing"), nullptr);
    EXPECT_EQ(StampWatermark(libraries, folder / "missing", folder / "mark"), nullptr);
}

TEST(ViewerWatermark, StampEqualsTileThenBlend) {
    // Patterned page and watermark: the stamp must give exactly the pixels of
    // resample, TileImage, PromoteTo24Bit and BlendImages done one by one.
    for (int pageBits : {24, 8, 1}) {
        // The 1-bit page sets two bits in three. The 8-bit and 24-bit pages use values below 251.
        auto pageValue = [&](int x, int y) {
            return pageBits == 1 ? (x + y) % 3 != 0 : (x * 13 + y * 7) % 251;
        };
        // Mark values run from 20 to 219, so v + 2 never wraps.
        auto markValue = [](int x, int y) { return (x * 29 + y * 11) % 200 + 20; };
        ImageLibraries libraries;
        libraries.load = [&](const std::string& path) {
            // Each load makes a fresh picture and hands its ownership out with release, so the
            // reference steps below get their own page and mark.
            return path == "mark" ? Make(40, 16, 24, markValue).release()
                                  : Make(37, 53, pageBits, pageValue).release();
        };
        libraries.resample = [](FolioHandle dib, int w, int h, int) {
            // Keeps the top-left part, so the tile is patterned and smaller than the page.
            UniqueHandle out = Make(w, h, 24, [](int, int) { return 0; });
            HandleLock in(dib), o(out.get());
            for (int y = 0; y < h; ++y)
                std::memcpy(o.data() + dib::RowOffset(24, w, y), in.data() + dib::RowOffset(24, 40, y % 16),
                            3 * static_cast<size_t>(std::min(w, 40)));
            return out.release();
        };
        UniqueHandle stamped(StampWatermark(libraries, "page", "mark"));
        ASSERT_TRUE(stamped) << pageBits;

        UniqueHandle page(libraries.load("page"));
        UniqueHandle mark(libraries.load("mark"));
        WatermarkSize size = WatermarkTargetSize(37, 53, 40, 16);
        UniqueHandle scaled(libraries.resample(mark.get(), size.width, size.height, 1));
        UniqueHandle tiled(TileImage(scaled.get(), 37, 53));
        // Only 1-bit and 8-bit pages are promoted before blending, and 24-bit pages are blended as
        // they are.
        UniqueHandle promoted(pageBits <= 8 ? PromoteTo24Bit(page.get()) : nullptr);
        UniqueHandle expected(BlendImages(promoted ? promoted.get() : page.get(), tiled.get()).dib);
        HandleLock a(stamped.get()), b(expected.get());
        // The whole locked blocks are compared, header and palette as well as pixels.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << pageBits;
    }
}

}  // namespace
}  // namespace folio::viewer
