// Creating, copying and describing handles.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/last_error.hpp"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

using folio::dib::RgbQuad;

// Locks the handle only while it copies entry i of the colour table out by value, so the result
// stays usable after the lock is released.
RgbQuad Entry(FolioHandle handle, int i) {
    folio::HandleLock lock(handle);
    return folio::dib::Palette(lock.data())[i];
}
// Compares an entry with a colour packed as 0xRRGGBB, so 0xC0DCC0 means red 0xC0, green 0xDC, blue
// 0xC0; the reserved byte must also be 0.
bool Same(RgbQuad a, uint32_t rgb) {
    return a.red == uint8_t(rgb >> 16) && a.green == uint8_t(rgb >> 8) && a.blue == uint8_t(rgb) &&
           a.reserved == 0;
}

TEST(CreateHandle, LayoutOfEachKind) {
    struct Case {
        int kind, bitCount;
        uint32_t clrUsed;
        size_t size;
    };
    // Block size is the 40-byte header, 4 bytes per table entry, then rows padded to 4 bytes:
    // 24-bit 3 × 3 = 9 bytes pads to 12, while 3 pixels at 8, 4 or 1 bits each pad to 4.
    const Case cases[] = {
        {PXM_KIND_TRUECOLOR, 24, 0, 40 + 12 * 2},
        {PXM_KIND_COLOR8, 8, 256, 40 + 1024 + 4 * 2},
        {PXM_KIND_COLOR4, 4, 16, 40 + 64 + 4 * 2},
        {PXM_KIND_BILEVEL, 1, 2, 40 + 8 + 4 * 2},  // 3 × 2 at 1 bit: rowBytes 4, 56 bytes
        {PXM_KIND_GRAY, 8, 256, 40 + 1024 + 4 * 2},
    };
    for (const auto& c : cases) {
        folio::UniqueHandle h(PXMCreateHandle(3, 2, c.kind));
        ASSERT_TRUE(h) << c.kind;
        EXPECT_EQ(FolioMemSize(h.get()), c.size) << c.kind;
        auto header = Header(h.get());
        EXPECT_EQ(header.bitCount, c.bitCount);
        EXPECT_EQ(header.clrUsed, c.clrUsed);
        // sizeImage covers only the pixel rows, e.g. 40 + 1024 + 8 − 40 − 1024 = 8 for the 8-bit
        // kinds.
        EXPECT_EQ(header.sizeImage, c.size - 40 - 4 * c.clrUsed);
        EXPECT_EQ(header.xPelsPerMeter, 0);
        // A successful create leaves the last-error text empty.
        EXPECT_STREQ(PXMGetLastErrorInfo(), "");
    }
}

TEST(CreateHandle, ColourTablesOfTheKinds) {
    folio::UniqueHandle bilevel(PXMCreateHandle(3, 2, PXM_KIND_BILEVEL));
    EXPECT_TRUE(Same(Entry(bilevel.get(), 0), 0x000000));
    EXPECT_TRUE(Same(Entry(bilevel.get(), 1), 0xFFFFFF));
    folio::UniqueHandle four(PXMCreateHandle(1, 1, PXM_KIND_COLOR4));
    EXPECT_TRUE(Same(Entry(four.get(), 7), 0xC0C0C0));
    EXPECT_TRUE(Same(Entry(four.get(), 8), 0x808080));
    EXPECT_TRUE(Same(Entry(four.get(), 9), 0xFF0000));
    folio::UniqueHandle gray(PXMCreateHandle(1, 1, PXM_KIND_GRAY));
    // The gray table holds each index in all three channels, so entry 77 is 0x4D4D4D.
    EXPECT_TRUE(Same(Entry(gray.get(), 77), 0x4D4D4D));
    folio::UniqueHandle system(PXMCreateHandle(1, 1, PXM_KIND_COLOR8));
    // Spot checks of the 8-bit colour table across its low, middle and high entries.
    const std::pair<int, uint32_t> samples[] = {
        {8, 0xC0DCC0},   {10, 0xFFF0D4},  {16, 0xFFAA00},  {100, 0x5500FF}, {225, 0x505000},
        {226, 0xF2F2F2}, {245, 0x0E0E0E}, {246, 0xFFFBF0}, {247, 0xA0A0A4}, {255, 0xFFFFFF}};
    for (auto [i, rgb] : samples) EXPECT_TRUE(Same(Entry(system.get(), i), rgb)) << i;
}

TEST(CreateHandle, RefusesOtherKinds) {
    // Each of these kinds is refused with the same unsupported-format text.
    for (int kind : {0, 6, -1, 7}) {
        EXPECT_EQ(PXMCreateHandle(3, 2, kind), nullptr);
        EXPECT_STREQ(PXMGetLastErrorInfo(), kC1002UnsupportedFormat);
    }
}

TEST(CopyHandle, CopiesTheWholeBlockAndLeavesTheSource) {
    auto source = MakeDib(5, 3, 8, GrayTable(256));
    SetRow(source.get(), 2, {1, 2, 3, 4, 5});
    auto before = Bytes(source.get());
    folio::UniqueHandle copy(PXMCopyHandle(source.get()));
    ASSERT_TRUE(copy);
    // The copy is a separate block with identical bytes, and the source is left as it was.
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(Bytes(copy.get()), before);
    EXPECT_EQ(Bytes(source.get()), before);
}

TEST(ImgInfo, ReportsSizeResolutionAndBlackCountModulo65536) {
    // A freshly created bilevel picture is all index 0, which is the black entry.
    folio::UniqueHandle black(PXMCreateHandle(300, 300, PXM_KIND_BILEVEL));  // all index 0
    PXMImgInfo in{};
    in.xDPI = 200, in.yDPI = 300;
    ASSERT_EQ(PXMSetImgInfo(black.get(), &in), 1);
    // DPI becomes pixels per metre by dividing by 0.0254: 200 gives 7874.01, stored as 7874, and
    // 300 gives 11811.
    EXPECT_EQ(Header(black.get()).xPelsPerMeter, 7874);
    EXPECT_EQ(Header(black.get()).yPelsPerMeter, 11811);

    PXMImgInfo out{};
    ASSERT_EQ(PXMGetImgInfo(black.get(), &out), 1);
    EXPECT_EQ(out.width, 300);
    EXPECT_EQ(out.height, 300);
    EXPECT_EQ(out.bitCount, 1);
    EXPECT_EQ(out.xDPI, 200);
    EXPECT_EQ(out.yDPI, 300);
    // All 300 × 300 = 90000 pixels are black, and the count wraps at 65536, leaving 24464.
    EXPECT_EQ(out.blackCount, 90000 - 65536);

    // Only the width × height area counts, not the padding bits of a row.
    auto small = MakeDib(10, 2, 1);
    // 0xFF plus the top bit of 0x80 gives 9 index-1 pixels; row 1 is all zero, so 20 − 9 = 11
    // pixels are black.
    SetRow(small.get(), 0, {0xFF, 0x80, 0x00, 0x00});  // 9 white pixels in row 0
    // The preset 7 shows that the count is overwritten, not added to.
    out.blackCount = 7;
    ASSERT_EQ(PXMGetImgInfo(small.get(), &out), 1);
    EXPECT_EQ(out.blackCount, 20 - 9);
    // Other depths leave the black count alone.
    auto colour = MakeDib(2, 2, 24);
    out.blackCount = 1234;
    ASSERT_EQ(PXMGetImgInfo(colour.get(), &out), 1);
    EXPECT_EQ(out.blackCount, 1234);
}

TEST(ImgInfo, NullArgumentsInOrder) {
    PXMImgInfo info{};
    // The handle is checked before the info pointer, so passing null for both reports C1001.
    EXPECT_EQ(PXMGetImgInfo(nullptr, nullptr), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1001NullHandle);
    auto dib = MakeDib(2, 2, 24);
    EXPECT_EQ(PXMGetImgInfo(dib.get(), nullptr), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1012:  image info is null");
    EXPECT_EQ(PXMSetImgInfo(dib.get(), nullptr), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1012:  image info is null");
    EXPECT_EQ(PXMSetImgInfo(nullptr, &info), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1001NullHandle);
}

TEST(IsWin30Dib, ResultsAndCoreHeaderConversion) {
    // A non-null start value shows that the call writes null to the out handle itself.
    FolioHandle converted = reinterpret_cast<FolioHandle>(1);
    EXPECT_EQ(PXMIsWin30DIB(nullptr, &converted), -1);
    EXPECT_EQ(converted, nullptr);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1001NullHandle);

    auto info = MakeDib(2, 2, 24);
    EXPECT_EQ(PXMIsWin30DIB(info.get(), &converted), 1);
    EXPECT_EQ(converted, nullptr);

    folio::UniqueHandle other(FolioMemAlloc(FOLIO_MEM_ZEROINIT, 200));
    {
        folio::HandleLock lock(other.get());
        // A header size that is neither the 40-byte info header nor the 12-byte core header.
        lock.data()[0] = 108;
    }
    EXPECT_EQ(PXMIsWin30DIB(other.get(), &converted), -2);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1002UnsupportedFormat);

    // Core header: 3 × 2 at 4 bits, 16 three-byte entries, rows of 4 bytes.
    std::vector<uint8_t> core = {12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 4, 0};
    // Core table entries are three bytes in blue, green, red order; entry i holds i, i+1, i+2.
    for (int i = 0; i < 16; ++i) core.insert(core.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
    // Two rows of 3 pixels at 4 bits: 12 bits padded to 4 bytes each.
    core.insert(core.end(), {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0});
    folio::UniqueHandle coreDib(FolioMemAlloc(0, core.size()));
    {
        folio::HandleLock lock(coreDib.get());
        std::memcpy(lock.data(), core.data(), core.size());
    }
    ASSERT_EQ(PXMIsWin30DIB(coreDib.get(), &converted), 0);
    folio::UniqueHandle made(converted);
    ASSERT_TRUE(made);
    // The converted block is a 40-byte header, 16 four-byte entries and 8 row bytes, i.e. 112
    // bytes.
    EXPECT_EQ(FolioMemSize(made.get()), 40u + 64 + 8);
    auto h = Header(made.get());
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.bitCount, 4);
    EXPECT_EQ(h.clrUsed, 16u);
    EXPECT_EQ(h.sizeImage, 8u);
    auto e5 = Entry(made.get(), 5);
    EXPECT_EQ(e5.blue, 5);
    EXPECT_EQ(e5.green, 6);
    EXPECT_EQ(e5.red, 7);
    EXPECT_EQ(e5.reserved, 0);
    EXPECT_EQ(Row(made.get(), 1), (std::vector<uint8_t>{0x45, 0x60, 0, 0}));
    // The core-header source is not altered by the conversion.
    EXPECT_EQ(Bytes(coreDib.get()), core);

    // A core header whose rows are not all there is refused.
    folio::UniqueHandle cut(FolioMemAlloc(0, 20));
    {
        folio::HandleLock lock(cut.get());
        // 20 bytes hold the 12-byte header and only 8 of the 48 table bytes, with no rows.
        std::memcpy(lock.data(), core.data(), 20);
    }
    EXPECT_EQ(PXMIsWin30DIB(cut.get(), &converted), -2);
    EXPECT_EQ(converted, nullptr);
}

}  // namespace
}  // namespace pixmill::test
