// Every decoder against ImageMagick on files ImageMagick wrote: same size,
// same form (bit depth, palette) and the same pixels.
#include <gtest/gtest.h>

#include "imagekit/image.hpp"
#include "test_support.hpp"

using namespace imagekit;
using kittest::Fixture;

namespace {

// One expected decode: a fixture file, its format, the frame to read, and what the result must
// match.
struct DecodeCase {
    const char* file;
    int format;
    int frame;
    int bitCount;    // expected depth of the decoded picture
    int frames;      // expected frame count
    int tolerance;   // largest pixel difference allowed against ImageMagick
    bool overWhite;  // the file has transparency: compare against ImageMagick's flattening
    int xDpi;        // expected horizontal resolution; -1 to skip
};

// Fields in order: file, format, frame, bitCount, frames, tolerance, overWhite, xDpi. Multi-frame
// files get one row per frame. The rows show 16-bit BMP and RGBA decoding to 24, 16-bit gray
// decoding to 8, and the third TIFF page decoding to 8 while the first two decode to 24. An xDpi
// of 0 expects no resolution.
const DecodeCase kCases[] = {
    {"bmp_24.bmp", kFormatBmp, 0, 24, 1, 0, false, 150},
    {"bmp_8.bmp", kFormatBmp, 0, 8, 1, 0, false, -1},
    {"bmp_4.bmp", kFormatBmp, 0, 4, 1, 0, false, -1},
    {"bmp_1_white_first.bmp", kFormatBmp, 0, 1, 1, 0, false, -1},
    {"bmp_rle8.bmp", kFormatBmp, 0, 8, 1, 0, false, -1},
    {"bmp_16_565.bmp", kFormatBmp, 0, 24, 1, 0, false, -1},
    {"bmp_32_alpha.bmp", kFormatBmp, 0, 24, 1, 1, true, -1},
    {"gif_8.gif", kFormatGif, 0, 8, 1, 0, false, -1},
    {"gif_4.gif", kFormatGif, 0, 4, 1, 0, false, -1},
    {"gif_interlaced.gif", kFormatGif, 0, 8, 1, 0, false, -1},
    {"gif_anim.gif", kFormatGif, 0, 8, 3, 0, false, -1},
    {"gif_anim.gif", kFormatGif, 1, 8, 3, 0, false, -1},
    {"gif_anim.gif", kFormatGif, 2, 8, 3, 0, false, -1},
    {"gif_transparent.gif", kFormatGif, 0, 8, 1, 0, true, -1},
    {"jpeg_200dpi.jpg", kFormatJpeg, 0, 24, 1, 0, false, 200},
    {"jpeg_gray.jpg", kFormatJpeg, 0, 8, 1, 0, false, -1},
    {"jpeg_progressive.jpg", kFormatJpeg, 0, 24, 1, 0, false, -1},
    {"jpeg_cmyk.jpg", kFormatJpeg, 0, 24, 1, 1, false, -1},
    {"png_rgb.png", kFormatPng, 0, 24, 1, 0, false, 300},
    {"png_rgba.png", kFormatPng, 0, 24, 1, 1, true, -1},
    {"png_gray8.png", kFormatPng, 0, 8, 1, 0, false, -1},
    {"png_gray16.png", kFormatPng, 0, 8, 1, 0, false, -1},
    {"png_gray4.png", kFormatPng, 0, 4, 1, 0, false, -1},
    {"png_gray1.png", kFormatPng, 0, 1, 1, 0, false, -1},
    {"png_pal8.png", kFormatPng, 0, 8, 1, 0, false, -1},
    {"png_interlaced.png", kFormatPng, 0, 24, 1, 0, false, -1},
    {"ico_two.ico", kFormatIco, 0, 24, 2, 1, true, -1},
    {"ico_two.ico", kFormatIco, 1, 24, 2, 1, true, -1},
    {"ico_4bit.ico", kFormatIco, 0, 4, 1, 0, false, -1},
    {"tiff_lzw_rgb.tif", kFormatTiff, 0, 24, 1, 0, false, 240},
    {"tiff_g4.tif", kFormatTiff, 0, 1, 1, 0, false, 0},
    {"tiff_g3.tif", kFormatTiff, 0, 1, 1, 0, false, -1},
    {"tiff_packbits_palette.tif", kFormatTiff, 0, 8, 1, 0, false, -1},
    {"tiff_deflate_gray16.tif", kFormatTiff, 0, 8, 1, 0, false, -1},
    {"tiff_jpeg.tif", kFormatTiff, 0, 24, 1, 1, false, -1},
    {"tiff_tiled.tif", kFormatTiff, 0, 24, 1, 0, false, -1},
    {"tiff_rgba.tif", kFormatTiff, 0, 24, 1, 1, true, -1},
    {"tiff_pages.tif", kFormatTiff, 0, 24, 3, 0, false, -1},
    {"tiff_pages.tif", kFormatTiff, 1, 24, 3, 0, false, -1},
    {"tiff_pages.tif", kFormatTiff, 2, 8, 3, 0, false, -1},
    {"pcx_24.pcx", kFormatPcx, 0, 24, 1, 0, false, 0},
    {"pcx_8.pcx", kFormatPcx, 0, 8, 1, 0, false, -1},
};

}  // namespace

// Runs MatchesImageMagick once per kCases row.
class KitDecodeFile : public testing::TestWithParam<DecodeCase> {};

TEST_P(KitDecodeFile, MatchesImageMagick) {
    {
        const DecodeCase& c = GetParam();
        SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
        Image image;
        // The frame must be chosen before Decode, which reads only that frame.
        image.SetFrame(c.frame);
        // A failed decode stops this case and prints the decoder's error text.
        ASSERT_TRUE(image.Decode(Fixture(c.file), c.format)) << image.LastError();
        // A successful decode must leave no error text behind.
        EXPECT_EQ(image.LastError(), "");
        EXPECT_EQ(image.FrameCount(), c.frames);
        EXPECT_EQ(image.BitsPerPixel(), c.bitCount);
        // Rows with -1 skip the resolution check.
        if (c.xDpi >= 0) {
            EXPECT_EQ(image.XDpi(), c.xDpi);
        }
        // overWhite makes the reference ImageMagick's flattening of the transparent file.
        // PictureRgb gives the decoded picture in the same RGB form.
        auto expected = kittest::MagickRgb(Fixture(c.file), c.frame, c.overWhite);
        auto actual = kittest::PictureRgb(image.picture());
        // Equal sizes mean equal dimensions, and they are required before comparing pixels.
        ASSERT_EQ(actual.size(), expected.size());
        // A tolerance of 0 demands identical pixels. Rows with 1 allow an off-by-one per value.
        EXPECT_LE(kittest::MaxDifference(actual, expected), c.tolerance);
    }
}

// gtest names allow only letters, digits and underscores, and they must be unique. So the frame is
// appended and other characters become underscores, for example "gif_anim.gif" frame 1 becomes
// "gif_anim_gif_1".
INSTANTIATE_TEST_SUITE_P(Fixtures, KitDecodeFile, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.frame);
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Gray files must decode with a 256-entry palette whose entry i has red equal to i. Only the red
// channel is checked.
TEST(KitDecode, GrayPicturesGetTheGrayRamp) {
    for (const char* file : {"png_gray8.png", "jpeg_gray.jpg", "tiff_deflate_gray16.tif"}) {
        Image image;
        // Picks the format from the file name's first letter: p for PNG, j for JPEG, anything else
        // for TIFF.
        ASSERT_TRUE(image.Decode(Fixture(file), file[0] == 'p'   ? kFormatPng
                                                : file[0] == 'j' ? kFormatJpeg
                                                                 : kFormatTiff));
        const auto& palette = image.picture().palette;
        ASSERT_EQ(palette.size(), 256u) << file;
        for (int i = 0; i < 256; ++i) ASSERT_EQ(palette[i].red, i) << file;
    }
}

// Entries 0 and 1 must be complementary, and entry 0 must follow the file's order.
TEST(KitDecode, BilevelPaletteKeepsTheFileOrder) {
    // The BMP's table starts with white, the G4 TIFF is min-is-white, the PNG is gray (black first).
    struct Case {
        const char* file;
        int format;
        uint8_t first;
    } cases[] = {{"bmp_1_white_first.bmp", kFormatBmp, 255},
                 {"tiff_g4.tif", kFormatTiff, 255},
                 {"png_gray1.png", kFormatPng, 0}};
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(image.Decode(Fixture(c.file), c.format)) << c.file;
        ASSERT_EQ(image.BitsPerPixel(), 1) << c.file;
        EXPECT_EQ(image.picture().palette[0].blue, c.first) << c.file;
        EXPECT_EQ(image.picture().palette[1].blue, uint8_t(255 - c.first)) << c.file;
    }
}

// Wraps a PNG file in an icon container and checks that it decodes to the same pixels as the bare
// PNG.
TEST(KitDecode, PngInsideAnIconIsRead) {
    std::vector<uint8_t> png;
    std::string error;
    // An icon directory with one entry pointing at a whole PNG file.
    FILE* f = fopen(Fixture("png_rgb.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) png.insert(png.end(), buffer, buffer + n);
    fclose(f);
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 37, 23, 0, 0, 1, 0, 32, 0};
    // Appends the PNG's size and then 22 as little-endian 32-bit values. 22 is where the PNG
    // starts, since the 14 bytes above plus these 8 come to 22.
    for (uint32_t v : {uint32_t(png.size()), 22u})
        for (int i = 0; i < 4; ++i) ico.push_back(uint8_t(v >> (8 * i)));
    ico.insert(ico.end(), png.begin(), png.end());
    Image fromIcon, fromPng;
    ASSERT_TRUE(fromIcon.DecodeMemory(ico, kFormatIco)) << fromIcon.LastError();
    ASSERT_TRUE(fromPng.DecodeMemory(png, kFormatPng));
    EXPECT_EQ(fromIcon.picture().pixels, fromPng.picture().pixels);
}

// Checks the exact error texts. SetFrame(3) asks for a fourth frame of a three-frame GIF.
// Resetting to frame 0 leaves the unknown format 9 as the only cause of the last failure.
TEST(KitDecode, WrongFormatOrMissingFileGivesAText) {
    Image image;
    EXPECT_FALSE(image.Decode(Fixture("png_rgb.png"), kFormatJpeg));
    EXPECT_EQ(image.LastError(), "not a JPEG file");
    // A failed decode leaves the image invalid.
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(image.Decode(Fixture("no_such_file.png"), kFormatPng));
    EXPECT_EQ(image.LastError(), "cannot open the file");
    image.SetFrame(3);
    EXPECT_FALSE(image.Decode(Fixture("gif_anim.gif"), kFormatGif));
    EXPECT_EQ(image.LastError(), "the file has no such frame");
    image.SetFrame(0);
    EXPECT_FALSE(image.Decode(Fixture("gif_anim.gif"), 9));
    EXPECT_EQ(image.LastError(), "the image format is not supported");
}

TEST(KitDecode, IconMaskMakesPixelsWhite) {
    // ico_4bit.ico: one 16 × 16 4-bit image; its AND mask follows the header
    // (22 + 40 bytes), the table (64) and the colour rows (8 × 16).
    std::vector<uint8_t> ico;
    {
        FILE* f = fopen(Fixture("ico_4bit.ico").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int c;
        while ((c = fgetc(f)) != EOF) ico.push_back(uint8_t(c));
        fclose(f);
    }
    Image opaque;
    ASSERT_TRUE(opaque.DecodeMemory(ico, kFormatIco));
    ASSERT_EQ(opaque.BitsPerPixel(), 4);
    // 22 + 40 + 64 + 128 = 254. The mask rows that follow are 4 bytes each, since 16 one-bit
    // pixels pad to 32 bits, which makes the file 318 bytes.
    const size_t maskStart = 22 + 40 + 64 + 8 * 16;
    ASSERT_EQ(ico.size(), maskStart + 4 * 16);
    ico[maskStart] = 0xFF;  // bottom row, pixels 0..7 transparent
    Image masked;
    ASSERT_TRUE(masked.DecodeMemory(ico, kFormatIco));
    // Once any mask bit is set, the decoder returns 24 bits, so masked pixels can become white
    // whatever the palette holds.
    ASSERT_EQ(masked.BitsPerPixel(), 24);
    auto before = kittest::PictureRgb(opaque.picture()), after = kittest::PictureRgb(masked.picture());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) {
                // For example, x 2, y 15 and channel 1 give (240 + 2) × 3 + 1 = 727.
                size_t i = size_t(y * 16 + x) * 3 + c;
                uint8_t expected = (y == 15 && x < 8) ? 255 : before[i];  // rows are top-down here
                ASSERT_EQ(after[i], expected) << x << "," << y;
            }
}

// FormatOfSignature matches known prefixes and returns unknown for short or mismatched heads.
// FormatsOfTypeWord lists every candidate for the first two bytes, in order.
TEST(KitSniffer, SignaturesAndTypeWords) {
    struct Case {
        std::vector<uint8_t> head;
        imagekit::Format format;
    } cases[] = {
        {{'B', 'M', 0, 0}, imagekit::kFormatBmp},
        {{0xFF, 0xD8, 0xFF, 0xE0}, imagekit::kFormatJpeg},
        {{0x89, 'P', 'N', 'G', 13}, imagekit::kFormatPng},
        {{0x89, 'P', 'X', 'G'}, imagekit::kFormatUnknown},
        {{0, 0, 1, 0, 2}, imagekit::kFormatIco},  // the longer signature wins over TGA's 00 00
        {{0, 0, 2, 0}, imagekit::kFormatTga},
        {{'M', 'M', 0, 42}, imagekit::kFormatTiff},
        {{1, 0, 9, 0}, imagekit::kFormatWmf},
        {{'G', 'I'}, imagekit::kFormatUnknown},  // too short for "GIF8"
    };
    // Printing the first byte identifies which case failed.
    for (const auto& c : cases) EXPECT_EQ(imagekit::FormatOfSignature(c.head), c.format) << int(c.head[0]);
    EXPECT_EQ(imagekit::FormatsOfTypeWord(0, 0),
              (std::vector<imagekit::Format>{imagekit::kFormatIco, imagekit::kFormatTga}));
    EXPECT_EQ(imagekit::FormatsOfTypeWord('G', 'I'), std::vector<imagekit::Format>{imagekit::kFormatGif});
    EXPECT_EQ(imagekit::FormatsOfTypeWord(0xD7, 0xCD), std::vector<imagekit::Format>{imagekit::kFormatWmf});
    // This type word must yield no candidate at all.
    EXPECT_TRUE(imagekit::FormatsOfTypeWord(0x0A, 0x00).empty());
}
