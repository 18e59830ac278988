// Hostile and damaged files: every one gives a failure with a text (or a
// bounded picture), never a crash or an allocation the file cannot back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "folio/handle.hpp"
#include "imagekit/image.hpp"
#include "test_support.hpp"

using namespace imagekit;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
}
void Put32be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The CRC of a PNG chunk (type and data), so edited headers stay valid.
uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
void SetPngSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
    Put32be(png, 16, width);
    Put32be(png, 20, height);
    Put32be(png, 29, Crc32(png.data() + 12, 17));  // IHDR type and 13 data bytes
}

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(kittest::Fixture(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A BMP with a 40-byte header, `entries` palette entries and `data` as pixels.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t entries,
                             const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(54 + 4 * entries, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 10, uint32_t(b.size()));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint32_t(bits));
    Put32(b, 30, compression);
    Put32(b, 46, entries);
    for (uint32_t i = 0; i < entries; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i * 40);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::string DecodeError(const std::vector<uint8_t>& file, int format) {
    Image image;
    if (image.DecodeMemory(file, format)) return "(decoded)";
    return image.LastError();
}

}  // namespace

TEST(KitHostile, SizesBeyondTheCapOrTheFileAreRefusedBeforeAllocating) {
    auto png = ReadFixture("png_rgb.png");
    auto hugePng = png, tallPng = png;
    SetPngSize(hugePng, 40000, 40000);
    SetPngSize(tallPng, 20000, 20000);
    auto jpeg = ReadFixture("jpeg_progressive.jpg");
    auto bigJpeg = jpeg;
    for (size_t i = 2; i + 8 < bigJpeg.size(); ++i)  // the SOF2 segment's height and width
        if (bigJpeg[i] == 0xFF && bigJpeg[i + 1] == 0xC2) {
            Put16be(bigJpeg, i + 5, 29000), Put16be(bigJpeg, i + 7, 30000);
            break;
        }
    auto tiff = ReadFixture("tiff_lzw_rgb.tif");
    // The ImageWidth and ImageLength entries of the first directory (a little-endian file).
    auto tiffOfSize = [&](uint32_t width, uint32_t height) {
        auto edited = tiff;
        uint32_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | uint32_t(tiff[7]) << 24;
        uint16_t count = uint16_t(tiff[ifd] | tiff[ifd + 1] << 8);
        for (uint16_t e = 0; e < count; ++e) {
            size_t at = ifd + 2 + 12 * e;
            uint16_t tag = uint16_t(tiff[at] | tiff[at + 1] << 8);
            if (tag == 256 || tag == 257) {
                Put16(edited, at + 2, 4);  // LONG
                Put32(edited, at + 8, tag == 256 ? width : height);
            }
        }
        return edited;
    };
    auto gif = ReadFixture("gif_8.gif");
    auto wideGif = gif;
    for (size_t i = 13 + 3 * 256; i + 9 < wideGif.size(); ++i)
        if (wideGif[i] == 0x2C) {  // image descriptor: width and height
            Put16(wideGif, i + 5, 60000), Put16(wideGif, i + 7, 60000);
            break;
        }
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
    auto hugePcx = pcx, tallPcx = pcx;
    Put16(hugePcx, 8, 65534), Put16(hugePcx, 10, 65534), Put16(hugePcx, 66, 65535);
    Put16(tallPcx, 8, 999), Put16(tallPcx, 10, 999), Put16(tallPcx, 66, 1000);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int format;
        const char* error;
    } cases[] = {
        {"BMP over the cap", MakeBmp(30001, 30001, 24, 0, 0, {}), kFormatBmp, "image too large"},
        {"BMP rows missing", MakeBmp(20000, 20000, 24, 0, 0, {1, 2, 3}), kFormatBmp,
         "file is damaged or cut short"},
        {"BMP no pixels", MakeBmp(0, 5, 24, 0, 0, {}), kFormatBmp, "image has no pixels"},
        {"BMP odd depth", MakeBmp(4, 4, 7, 0, 0, std::vector<uint8_t>(64)), kFormatBmp,
         "unsupported BMP compression or bit depth"},
        {"PNG over the cap", hugePng, kFormatPng, "image too large"},
        {"PNG rows missing", tallPng, kFormatPng, "file is damaged or cut short"},
        {"JPEG larger than its data", bigJpeg, kFormatJpeg, "file is damaged or cut short"},
        {"TIFF over the cap", tiffOfSize(100000, 100000), kFormatTiff, "image too large"},
        {"TIFF larger than its strips", tiffOfSize(20000, 20000), kFormatTiff,
         "file is damaged or cut short"},
        {"GIF frame larger than its data", wideGif, kFormatGif, "file is damaged or cut short"},
        {"PCX over the cap", hugePcx, kFormatPcx, "image too large"},
        {"PCX rows missing", tallPcx, kFormatPcx, "file is damaged or cut short"},
        {"ICO directory cut", {0, 0, 1, 0, 200, 0, 16, 16}, kFormatIco, "file is damaged or cut short"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeError(c.file, c.format), c.error) << c.name;
}

TEST(KitHostile, ResolutionsNearTheFieldsLimitStayInIt) {
    auto bmp = ReadFixture("bmp_24.bmp");
    Put32(bmp, 38, 0x7FFFFFFF);  // pixels per metre, horizontal
    Put32(bmp, 42, 0x7FFFFFF0);
    Image image;
    ASSERT_TRUE(image.DecodeMemory(bmp, kFormatBmp)) << image.LastError();
    EXPECT_EQ(image.XDpi(), 54546085);
    folio::UniqueHandle dib(image.CopyToHandle());
    ASSERT_TRUE(dib);
    folio::HandleLock lock(dib.get());
    EXPECT_EQ(folio::dib::ReadHeader(lock.data()).xPelsPerMeter, INT32_MAX);  // clamped, not wrapped
    std::vector<uint8_t> again;
    ASSERT_TRUE(image.EncodeMemory(again, kFormatBmp));
    EXPECT_EQ(again[38] | again[39] << 8 | again[40] << 16 | uint32_t(again[41]) << 24, 0x7FFFFFFFu);
}

TEST(KitHostile, TilesLargerThanPageAndFileAreRefused) {
    // tiff_tiled.tif with a tile length of 1,296,891,908 rows: each tile would
    // ask for gigabytes that its few stored bytes cannot fill.
    EXPECT_NE(DecodeError(ReadFixture("tiff_tile_length_huge.tif"), kFormatTiff), "(decoded)");
    EXPECT_EQ(DecodeError(ReadFixture("tiff_tiled.tif"), kFormatTiff), "(decoded)");
}

TEST(KitHostile, PngChunksLongerThanTheFileAreRefused) {
    // Found by fuzzing: 120 bytes whose chunk before the first IDAT declares
    // 1.9 GB; libpng allocated that much before it read past the end.
    EXPECT_EQ(DecodeError(ReadFixture("png_huge_chunk.png"), kFormatPng), "file is damaged or cut short");
    EXPECT_EQ(DecodeError(ReadFixture("png_rgb.png"), kFormatPng), "(decoded)");
}

TEST(KitHostile, RunLengthsAndPaletteIndexesStayInsideThePicture) {
    // RLE4, 4 × 2: bottom row a run of 1,2,1,2; top row absolute 3,4,5; then a
    // run longer than the row and a delta far outside, which are cut off.
    std::vector<uint8_t> rle4 = {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 200, 0x77, 0, 2, 250, 250, 0, 1};
    Image image;
    ASSERT_TRUE(image.DecodeMemory(MakeBmp(4, 2, 4, 2, 16, rle4), kFormatBmp)) << image.LastError();
    const Picture& p = image.picture();
    EXPECT_EQ(p.row(0)[0], 0x12);
    EXPECT_EQ(p.row(0)[1], 0x12);
    EXPECT_EQ(p.row(1)[0], 0x34);
    EXPECT_EQ(p.row(1)[1] & 0xF0, 0x50);

    // RLE8 whose runs and absolute blocks run off every edge.
    std::vector<uint8_t> rle8 = {255, 7, 0, 0, 0, 2, 255, 255, 0, 5, 1, 2, 3, 4, 5, 0, 255, 9, 0, 1};
    ASSERT_TRUE(image.DecodeMemory(MakeBmp(3, 2, 8, 1, 256, rle8), kFormatBmp)) << image.LastError();
    EXPECT_EQ(image.picture().row(0)[2], 7);

    // A palette of 2 entries with pixel values up to 255: the table has 256 entries, the rest black.
    ASSERT_TRUE(image.DecodeMemory(MakeBmp(4, 1, 8, 0, 2, {255, 200, 1, 0}), kFormatBmp));
    ASSERT_EQ(image.picture().palette.size(), 256u);
    EXPECT_EQ(image.picture().palette[200].red, 0);
    EXPECT_EQ(image.picture().palette[1].red, 40);
}

TEST(KitHostile, CutFilesNeverCrash) {
    // Every fixture cut at a few lengths: a failure must say why.
    const std::pair<const char*, int> files[] = {
        {"bmp_24.bmp", kFormatBmp},         {"bmp_rle8.bmp", kFormatBmp},
        {"gif_anim.gif", kFormatGif},       {"jpeg_progressive.jpg", kFormatJpeg},
        {"png_interlaced.png", kFormatPng}, {"ico_two.ico", kFormatIco},
        {"tiff_pages.tif", kFormatTiff},    {"tiff_tiled.tif", kFormatTiff},
        {"tiff_g4.tif", kFormatTiff},       {"pcx_8.pcx", kFormatPcx}};
    for (const auto& [name, format] : files) {
        auto whole = ReadFixture(name);
        for (size_t keep :
             {size_t(0), size_t(1), size_t(7), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
            Image image;
            if (!image.DecodeMemory(cut, format)) {
                EXPECT_FALSE(image.LastError().empty()) << name << " " << keep;
            }
        }
    }
}
