// The shared frame: last-error texts, image kinds, the pixel access layer and
// the exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "frame/image_kind.hpp"
#include "frame/pixel_access.hpp"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

using folio::dib::RgbQuad;

TEST(LastError, NullHandleTextsDifferByOperationAndSuccessEmptiesTheText) {
    EXPECT_EQ(PXMCopyHandle(nullptr), nullptr);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1001: error C1001: image handle is null");
    EXPECT_EQ(PXMImgResample(nullptr, 2, 2, 1), nullptr);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1001: image handle is null");
    // Reading the text leaves it as it is.
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1001: image handle is null");

    folio::UniqueHandle made(PXMCreateHandle(2, 2, PXM_KIND_GRAY));
    ASSERT_TRUE(made);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "");
}

// Each thread keeps its own text: a call on one thread neither overwrites nor
// empties the text another thread reads afterwards.
TEST(LastError, TextIsKeptPerThread) {
    std::barrier step(2);
    std::string copySeen, resampleSeen, emptiedSeen;
    std::thread copying([&] {
        EXPECT_EQ(PXMCopyHandle(nullptr), nullptr);
        step.arrive_and_wait();  // the other thread fails with its own text
        step.arrive_and_wait();  // ... and then succeeds, emptying its text
        copySeen = PXMGetLastErrorInfo();
    });
    std::thread resampling([&] {
        step.arrive_and_wait();
        EXPECT_EQ(PXMImgResample(nullptr, 2, 2, 1), nullptr);
        resampleSeen = PXMGetLastErrorInfo();
        folio::UniqueHandle made(PXMCreateHandle(2, 2, PXM_KIND_GRAY));
        emptiedSeen = PXMGetLastErrorInfo();
        step.arrive_and_wait();
    });
    copying.join();
    resampling.join();
    EXPECT_EQ(copySeen, "error C1001: error C1001: image handle is null");
    EXPECT_EQ(resampleSeen, "error C1001: image handle is null");
    EXPECT_EQ(emptiedSeen, "");
}

TEST(LastError, MalformedHandleIsRefusedNotRead) {
    // A header that claims more rows than the block holds.
    folio::UniqueHandle handle(FolioMemAlloc(FOLIO_MEM_ZEROINIT, 60));
    {
        folio::HandleLock lock(handle.get());
        folio::dib::InfoHeader h;
        h.width = 1000, h.height = 1000, h.bitCount = 24;
        folio::dib::WriteHeader(lock.data(), h);
    }
    EXPECT_EQ(PXMImgResample(handle.get(), 10, 10, 1), nullptr);
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1002: not support this image format");
    PXMImgInfo info{};
    EXPECT_EQ(PXMGetImgInfo(handle.get(), &info), 0);
}

TEST(ImageKind, ClassifiesByDepthWithTheGrayTestFirst) {
    struct Case {
        int bitCount;
        std::vector<RgbQuad> table;
        int kind;
    };
    std::vector<RgbQuad> sixteen(16);
    for (int i = 0; i < 16; ++i) sixteen[i] = RgbQuad{uint8_t(i * 16), uint8_t(i * 3), uint8_t(255 - i), 0};
    auto nearRamp = GrayTable(256);
    nearRamp[200].red = 201;
    const Case cases[] = {
        {1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, PXM_KIND_BILEVEL},
        {1, {{0, 0, 0, 0}, {1, 1, 1, 0}}, PXM_KIND_GRAY},
        {8, GrayTable(256), PXM_KIND_GRAY},
        {8, nearRamp, PXM_KIND_COLOR8},
        {4, sixteen, PXM_KIND_COLOR4},
        {4, GrayTable(16), PXM_KIND_GRAY},
        {24, {}, PXM_KIND_TRUECOLOR},
        {32, {}, PXM_KIND_OTHER},
    };
    for (const auto& c : cases) {
        auto dib = MakeDib(3, 2, c.bitCount, c.table);
        EXPECT_EQ(ImageKindOf(dib.get()), c.kind) << c.bitCount;
    }
    EXPECT_EQ(ImageKindOf(FolioHandle{}), PXM_KIND_NONE);
}

TEST(PixelAccess, IndexAddressingOfEachDepth) {
    // 1 bit: MSB first; 4 bits: even column in the high nibble; 8 bits: the byte.
    auto one = MakeDib(10, 2, 1);
    auto four = MakeDib(5, 2, 4, GrayTable(16));
    auto eight = MakeDib(3, 2, 8, GrayTable(256));
    SetRow(one.get(), 1, {0b01000000, 0b10000000});
    SetRow(four.get(), 0, {0x12, 0x34, 0x50});
    SetRow(eight.get(), 1, {7, 8, 9});
    LockedDib d1(one.get()), d4(four.get()), d8(eight.get());
    PixelAccess p1(d1), p4(d4), p8(d8);
    EXPECT_EQ(p1.ReadIndex(1, 1), 1u);
    EXPECT_EQ(p1.ReadIndex(0, 1), 0u);
    EXPECT_EQ(p1.ReadIndex(8, 1), 1u);
    EXPECT_EQ(p4.ReadIndex(0, 0), 1u);
    EXPECT_EQ(p4.ReadIndex(1, 0), 2u);
    EXPECT_EQ(p4.ReadIndex(4, 0), 5u);
    EXPECT_EQ(p8.ReadIndex(2, 1), 9u);

    p1.WriteIndex(9, 1, 1);
    p4.WriteIndex(3, 0, 0xA);
    p8.WriteIndex(0, 0, 200);
    EXPECT_EQ(Row(one.get(), 1)[1], 0b11000000);
    EXPECT_EQ(Row(four.get(), 0)[1], 0x3A);
    EXPECT_EQ(Row(eight.get(), 0)[0], 200);
    // Outside the picture: nothing is written, and reading gives index 0.
    p8.WriteIndex(3, 0, 55);
    p8.WriteIndex(0, 2, 55);
    EXPECT_EQ(Row(eight.get(), 0), (std::vector<uint8_t>{200, 0, 0, 0}));
    EXPECT_EQ(p8.ReadIndex(3, 1), 0u);
    EXPECT_EQ(p8.ReadIndex(-1, 1), 0u);
}

TEST(PixelAccess, ColoursThroughTheTable) {
    std::vector<RgbQuad> table(256);
    table[0] = {1, 2, 3, 0};
    table[5] = {30, 20, 10, 0};
    table[9] = {30, 20, 10, 0};  // the same colour again
    table[12] = {200, 200, 200, 0};
    auto dib = MakeDib(4, 1, 8, table);
    SetRow(dib.get(), 0, {5, 0, 0, 0});
    LockedDib locked(dib.get());
    PixelAccess pixels(locked);

    EXPECT_EQ(pixels.ReadColor(0, 0), MakeColorValue(10, 20, 30));
    // A column equal to the width reads index 0, so entry 0's colour.
    EXPECT_EQ(pixels.ReadColor(4, 0), MakeColorValue(3, 2, 1));
    // A colour held twice writes the lower index; another colour the nearest entry.
    pixels.WriteColor(1, 0, MakeColorValue(10, 20, 30));
    pixels.WriteColor(2, 0, MakeColorValue(190, 210, 199));
    EXPECT_EQ(Row(dib.get(), 0), (std::vector<uint8_t>{5, 5, 12, 0}));

    pixels.SetTableColor(7, MakeColorValue(0x11, 0x22, 0x33));
    EXPECT_EQ(locked.table()[7].blue, 0x33);
    EXPECT_EQ(locked.table()[7].red, 0x11);
    EXPECT_EQ(pixels.TableColor(256), 0u);
}

TEST(PixelAccess, TrueColourBytesAndBlockBounds) {
    auto dib = MakeDib(2, 2, 24);
    LockedDib locked(dib.get());
    PixelAccess pixels(locked);
    pixels.WriteColor(1, 1, MakeColorValue(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(Pixel24(dib.get(), 1, 1), (Bgr{0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(pixels.ReadColor(1, 1), MakeColorValue(0xAA, 0xBB, 0xCC));
    // A table length of 0 on an 8-bit picture reads 3 bytes per pixel; the
    // layer keeps that inside the block.
    auto eight = MakeDib(4, 1, 8);
    LockedDib e(eight.get());
    PixelAccess wrong(e.bytes(), e.blockSize(), 4, 1, 8, 0);
    EXPECT_EQ(wrong.ReadColor(1000, 0), 0u);
}

// Exported names: exactly the PXM functions the .def file lists, and the
// resample call reachable by its name.
TEST(Exports, LibraryExportsOnlyListedNames) {
    std::ifstream def(PIXMILL_DEF);
    std::string line;
    std::set<std::string> listed;
    std::regex entry(R"(^\s+(PXM\w+)\s+@(\d+))");
    std::smatch m;
    while (std::getline(def, line))
        if (std::regex_search(line, m, entry)) listed.insert(m[1]);
    EXPECT_EQ(listed.size(), 26u);

    void* library = dlopen(PIXMILL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"PXMGetLastErrorInfo", "PXMImgResample", "PXMCreateHandle", "PXMOpenImageFile"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN7pixmill13ClearLastErrorEv"), nullptr);
    dlclose(library);

    std::string command =
        "nm -D --defined-only " PIXMILL_LIBRARY " | awk '{print $3}' | grep -v '^PXM' | grep -v '^$'";
    EXPECT_NE(RunShell(command + " >/dev/null"), 0) << "symbols other than PXM* are exported";
    std::string unlisted = "nm -D --defined-only " PIXMILL_LIBRARY " | awk '/ T PXM/{print $3}'";
    FILE* pipe = popen(unlisted.c_str(), "r");
    char name[256];
    while (pipe && std::fgets(name, sizeof name, pipe)) {
        std::string n(name);
        n.erase(n.find_last_not_of('\n') + 1);
        EXPECT_TRUE(listed.count(n)) << n << " is exported but not in the .def file";
    }
    if (pipe) pclose(pipe);
}

}  // namespace
}  // namespace pixmill::test
