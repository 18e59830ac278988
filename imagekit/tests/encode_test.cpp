// Every encoder, read back by tools nobody here wrote: ImageMagick for the
// pixels, djpeg for JPEG, tiffinfo for TIFF structure, pngcheck for PNG.
#include <gtest/gtest.h>

#include "folio/handle.hpp"
#include "imagekit/image.hpp"
#include "test_support.hpp"

#include <cstring>

using namespace imagekit;
using kittest::Fixture;
using kittest::TempPath;

namespace {

// Decodes a fixture and records a non-fatal failure with the decoder's text when it fails. The
// test then carries on with whatever image came back, so the depth ASSERT or encode ASSERT that
// follows is what usually stops it.
Image Load(const char* file, int format) {
    Image image;
    EXPECT_TRUE(image.Decode(Fixture(file), format)) << file << ": " << image.LastError();
    return image;
}

// The sources, one per depth the DIB can hold.
struct Source {
    const char* file;
    int format;
    int bitCount;
};
// Each bitCount is asserted against the decoded depth before anything is encoded. A fixture that
// decodes to another depth therefore fails at the source, not later in the pixel comparisons.
const Source kSources[] = {{"bmp_24.bmp", kFormatBmp, 24},
                           {"bmp_8.bmp", kFormatBmp, 8},
                           {"png_gray8.png", kFormatPng, 8},
                           {"bmp_4.bmp", kFormatBmp, 4},
                           {"bmp_1_white_first.bmp", kFormatBmp, 1}};

struct Target {
    int format;
    const char* suffix;
    bool keepsDepth;  // our decoder gives the same depth back
};
// GIF is the only entry with keepsDepth false. For GIF, only the pixels are compared, not the bit
// count or palette.
const Target kLossless[] = {{kFormatBmp, ".bmp", true},  {kFormatPng, ".png", true},
                            {kFormatTiff, ".tif", true}, {kFormatPcx, ".pcx", true},
                            {kFormatIco, ".ico", true},  {kFormatGif, ".gif", false}};

}  // namespace

// Each source is written in each lossless target and checked three ways: ImageMagick's decode, our
// own decoder, and, for depth-keeping targets, the bit count and the first palette entry.
TEST(KitEncode, LosslessFormatsKeepEveryPixel) {
    for (const Source& s : kSources) {
        Image source = Load(s.file, s.format);
        ASSERT_EQ(source.BitsPerPixel(), s.bitCount) << s.file;
        auto expected = kittest::PictureRgb(source.picture());
        for (const Target& t : kLossless) {
            // A 24-bit picture must be reduced to a palette for GIF, so exact equality cannot
            // hold. GifOfATrueColourPictureIsQuantized checks that case with a tolerance instead.
            if (t.format == kFormatGif && s.bitCount == 24) continue;  // quantized: see below
            SCOPED_TRACE(std::string(s.file) + " as " + t.suffix);
            TempPath out(t.suffix);
            ASSERT_TRUE(source.Encode(out.str(), t.format)) << source.LastError();
            // A successful encode must also leave the error text empty, not a stale message from
            // an earlier call.
            EXPECT_EQ(source.LastError(), "");
            EXPECT_EQ(kittest::MaxDifference(kittest::MagickRgb(out.str()), expected), 0);
            Image back;
            ASSERT_TRUE(back.Decode(out.str(), t.format)) << back.LastError();
            EXPECT_EQ(kittest::PictureRgb(back.picture()), expected);
            if (t.keepsDepth) {
                EXPECT_EQ(back.BitsPerPixel(), s.bitCount);
                if (s.bitCount <= 8) {
                    // The expanded pixels can match even when a target reorders the table. For
                    // example, two entries of a 1-bit picture swapped together with every bit.
                    // Comparing entry 0 catches that reordering.
                    EXPECT_EQ(back.picture().palette[0].blue, source.picture().palette[0].blue);
                }
            }
        }
    }
}

// pngcheck exits non-zero when it finds a problem. Run turns that exit status into ok.
TEST(KitEncode, PngFilesPassPngcheck) {
    for (const Source& s : kSources) {
        Image source = Load(s.file, s.format);
        TempPath out(".png");
        ASSERT_TRUE(source.Encode(out.str(), kFormatPng));
        bool ok = false;
        kittest::Run("pngcheck -q '" + out.str() + "'", &ok);
        EXPECT_TRUE(ok) << s.file;
    }
}

TEST(KitEncode, JpegMatchesCjpegOnTheSamePixels) {
    // cjpeg at the same quality, fed the same pixels by ImageMagick, is the
    // reference; djpeg decodes both files.
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.file);
        Image source = Load(s.file, s.format);
        source.SetJpegQuality(95);
        TempPath ours(".jpg"), reference(".jpg");
        ASSERT_TRUE(source.Encode(ours.str(), kFormatJpeg)) << source.LastError();
        // The 1-bit source and the gray PNG are fed to cjpeg as PGM. djpeg must then show our file
        // as P5 (one channel), while the other sources must give P6.
        bool gray = s.bitCount == 1 || s.format == kFormatPng;
        bool ok = false;
        kittest::Run("convert '" + Fixture(s.file) + "' -depth 8 " + (gray ? "pgm" : "ppm") +
                         ":- | cjpeg -quality 95 > '" + reference.str() + "'",
                     &ok);
        ASSERT_TRUE(ok);
        auto ourPixels = kittest::Run("djpeg -pnm '" + ours.str() + "'");
        auto referencePixels = kittest::Run("djpeg -pnm '" + reference.str() + "'");
        // At least three bytes are required so the two-byte magic slice below stays in range.
        ASSERT_GT(ourPixels.size(), 2u);
        EXPECT_EQ(std::string(ourPixels.begin(), ourPixels.begin() + 2), gray ? "P5" : "P6");
        // After djpeg decodes both files, every sample may differ from the cjpeg reference by at
        // most 1.
        EXPECT_LE(kittest::MaxDifference(ourPixels, referencePixels), 1);
    }
}

TEST(KitEncode, JpegQualityChangesTheFile) {
    Image source = Load("bmp_24.bmp", kFormatBmp);
    std::vector<uint8_t> low, high;
    source.SetJpegQuality(20);
    ASSERT_TRUE(source.EncodeMemory(low, kFormatJpeg));
    source.SetJpegQuality(100);
    ASSERT_TRUE(source.EncodeMemory(high, kFormatJpeg));
    // At quality 20 the encoded bytes must be less than half the size of those at quality 100.
    EXPECT_LT(low.size() * 2, high.size());
}

TEST(KitEncode, ResolutionIsWritten) {
    Image source = Load("bmp_8.bmp", kFormatBmp);
    source.SetDpi(200, 200);
    for (auto [format, suffix] : {std::pair{kFormatBmp, ".bmp"},
                                  {kFormatPng, ".png"},
                                  {kFormatJpeg, ".jpg"},
                                  {kFormatTiff, ".tif"},
                                  {kFormatPcx, ".pcx"}}) {
        TempPath out(suffix);
        ASSERT_TRUE(source.Encode(out.str(), format));
        // round() on the resolution lets a format that stores pixels per metre, such as BMP, still
        // read back as exactly 200.
        std::string dpi = kittest::RunText(
            "identify -units PixelsPerInch -format '%[fx:round(resolution.x)]' '" + out.str() + "'");
        EXPECT_EQ(dpi, "200") << suffix;
        Image back;
        ASSERT_TRUE(back.Decode(out.str(), format));
        EXPECT_EQ(back.XDpi(), 200) << suffix;
        EXPECT_EQ(back.YDpi(), 200) << suffix;
    }
}

// The option picks the TIFF compression. Option 0 gives Group 4 for the 1-bit source and LZW for
// the 24-bit and 8-bit sources. Options 1, 3, 7, 8 and 32773 give None, Group 3, JPEG, Deflate and
// PackBits.
TEST(KitEncode, TiffCompressionFollowsTheEncodeOption) {
    struct Case {
        const char* file;
        int format;
        uint32_t option;
        const char* scheme;  // as tiffinfo names it
        int meanTolerance;   // JPEG is lossy; the others must be exact
    } cases[] = {
        {"bmp_1_white_first.bmp", kFormatBmp, 0, "CCITT Group 4", 0},
        {"bmp_1_white_first.bmp", kFormatBmp, 3, "CCITT Group 3", 0},
        {"bmp_24.bmp", kFormatBmp, 0, "LZW", 0},
        {"bmp_8.bmp", kFormatBmp, 0, "LZW", 0},
        {"bmp_24.bmp", kFormatBmp, 1, "None", 0},
        {"bmp_4.bmp", kFormatBmp, 32773, "PackBits", 0},
        {"png_gray8.png", kFormatPng, 8, "AdobeDeflate", 0},
        {"bmp_24.bmp", kFormatBmp, 7, "JPEG", 8},
        {"png_gray8.png", kFormatPng, 7, "JPEG", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " option " + std::to_string(c.option));
        Image source = Load(c.file, c.format);
        source.SetEncodeOption(c.option);
        // Quality affects only the JPEG cases but is set for every case.
        source.SetJpegQuality(90);
        TempPath out(".tif");
        ASSERT_TRUE(source.Encode(out.str(), kFormatTiff)) << source.LastError();
        std::string info = kittest::RunText("tiffinfo '" + out.str() + "'");
        // The trailing newline makes the scheme name match exactly, not merely as a prefix of a
        // longer name.
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos)
            << info;
        auto rgb = kittest::MagickRgb(out.str()), expected = kittest::PictureRgb(source.picture());
        if (c.meanTolerance == 0) {
            EXPECT_EQ(kittest::MaxDifference(rgb, expected), 0);
        } else {
            // For the JPEG cases, the mean absolute sample difference must stay below 8.
            EXPECT_LT(kittest::MeanDifference(rgb, expected), c.meanTolerance);
        }
    }
}

// Each refusal must return false and set a readable reason: CCITT option 4 on a 24-bit picture, an
// option number TIFF encoding does not know, and an Image that holds no picture.
TEST(KitEncode, UnusableEncodeOptionsAreRefusedWithAText) {
    Image color = Load("bmp_24.bmp", kFormatBmp);
    color.SetEncodeOption(4);
    EXPECT_FALSE(color.Encode(TempPath(".tif").str(), kFormatTiff));
    EXPECT_EQ(color.LastError(), "CCITT compression needs a 1-bit picture");
    color.SetEncodeOption(9);
    EXPECT_FALSE(color.Encode(TempPath(".tif").str(), kFormatTiff));
    EXPECT_EQ(color.LastError(), "unknown TIFF compression option 9");

    Image empty;
    EXPECT_FALSE(empty.Encode(TempPath(".bmp").str(), kFormatBmp));
    EXPECT_EQ(empty.LastError(), "no image to save");
}

TEST(KitEncode, IconsLargerThan256AreRefused) {
    Image wide = Load("bmp_8.bmp", kFormatBmp);
    std::string error;
    // Allocate replaces the picture with one 257 pixels wide, one more than an icon may hold.
    ASSERT_TRUE(wide.picture().Allocate(257, 4, 8, error));
    std::vector<uint8_t> out;
    EXPECT_FALSE(wide.EncodeMemory(out, kFormatIco));
    EXPECT_EQ(wide.LastError(), "an icon can be at most 256 × 256 pixels");
}

TEST(KitEncode, GifOfATrueColourPictureIsQuantized) {
    Image source = Load("bmp_24.bmp", kFormatBmp);
    auto expected = kittest::PictureRgb(source.picture());
    for (uint32_t option : {0u, 1u}) {
        source.SetEncodeOption(option);
        TempPath out(".gif");
        ASSERT_TRUE(source.Encode(out.str(), kFormatGif)) << source.LastError();
        auto rgb = kittest::MagickRgb(out.str());
        // Option 0 must average within 3 per sample, option 1 within 6. identify printing anything
        // shows it could read the file.
        EXPECT_LT(kittest::MeanDifference(rgb, expected), option == 0 ? 3.0 : 6.0) << option;
        EXPECT_EQ(kittest::RunText("identify -format '%k' '" + out.str() + "'").empty(), false);
    }
}

TEST(KitEncode, FewColoursSurviveTheQuantizerExactly) {
    // A 24-bit copy of a 159-colour palette picture keeps every colour through GIF.
    Image palette = Load("bmp_8.bmp", kFormatBmp);
    Image source;
    std::string error;
    const Picture& p = palette.picture();
    ASSERT_TRUE(source.picture().Allocate(p.width, p.height, 24, error));
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Each palette index is expanded into blue, green, red bytes, the order PictureRgb
            // reads from 24-bit rows.
            const auto& q = p.palette[p.row(y)[x]];
            uint8_t* px = source.picture().row(y) + 3 * x;
            px[0] = q.blue, px[1] = q.green, px[2] = q.red;
        }
    std::vector<uint8_t> bytes;
    folio::UniqueHandle handle;
    Image built;
    // Go through a DIB handle, as the libraries do.
    {
        // The handle takes ownership at once, so the DIB is freed even if an ASSERT returns early.
        // The lock's scope ends before CreateFromHandle reads the DIB. memcpy copies the rows
        // unchanged, so the picture's row padding must match the DIB's.
        FolioHandle dib = folio::dib::Create(p.width, p.height, 24);
        ASSERT_NE(dib, nullptr);
        handle.reset(dib);
        folio::HandleLock lock(dib);
        std::memcpy(lock.data() + folio::dib::PixelOffset(24), source.picture().pixels.data(),
                    source.picture().pixels.size());
    }
    ASSERT_TRUE(built.CreateFromHandle(handle.get()));
    TempPath out(".gif");
    ASSERT_TRUE(built.Encode(out.str(), kFormatGif));
    // 159 colours fit within GIF's 256, so the colours must come back exactly equal to the 8-bit
    // original.
    EXPECT_EQ(kittest::MagickRgb(out.str()), kittest::PictureRgb(palette.picture()));
}

// A 24-bit, a 1-bit and a 4-bit page go into one TIFF. Each page must keep its own pixels and
// depth.
TEST(KitEncode, SeveralPagesMakeOneTiff) {
    Image pages[] = {Load("bmp_24.bmp", kFormatBmp), Load("bmp_1_white_first.bmp", kFormatBmp),
                     Load("bmp_4.bmp", kFormatBmp)};
    const Image* list[] = {&pages[0], &pages[1], &pages[2]};
    TempPath out(".tif");
    std::string error;
    ASSERT_TRUE(Image::EncodePages(list, out.str(), kFormatTiff, error)) << error;
    EXPECT_EQ(kittest::RunText("identify -format '%p ' '" + out.str() + "'"), "0 1 2 ");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kittest::MagickRgb(out.str(), i), kittest::PictureRgb(pages[i].picture())) << i;
        Image back;
        // The frame must be set before Decode so the decoder reads that page; FrameCount still
        // reports all three.
        back.SetFrame(i);
        ASSERT_TRUE(back.Decode(out.str(), kFormatTiff));
        EXPECT_EQ(back.FrameCount(), 3);
        EXPECT_EQ(back.BitsPerPixel(), pages[i].BitsPerPixel());
    }
    // The same page list is refused for PNG, and the reason is reported through error.
    EXPECT_FALSE(Image::EncodePages(list, out.str(), kFormatPng, error));
    EXPECT_EQ(error, "only TIFF files can hold several pages");
}
