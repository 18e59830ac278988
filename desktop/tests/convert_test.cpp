// ConvertToJpeg for every format of the picture dialog. The pictures are made
// in the test: EMF and BMP by hand, the others with ImageMagick from a PPM.
#include <gtest/gtest.h>

#include <fstream>

#include "compress.hpp"
#include "jpeg_codec.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

// A 40 × 30 picture, left half red, right half blue, as a binary PPM.
void WritePpm(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n40 30\n255\n";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            out << (x < 20 ? std::string("\xE0\x10\x10", 3) : std::string("\x10\x10\xE0", 3));
}

void ExpectRedThenBlue(const std::string& jpeg, int width, int height) {
    Raster r;
    std::string error;
    ASSERT_TRUE(DecodeJpegFile(jpeg, {}, r, error)) << error;
    ASSERT_EQ(r.width, width);
    ASSERT_EQ(r.height, height);
    const uint8_t* left = r.row(height / 2) + (width / 4) * 3;
    const uint8_t* right = r.row(height / 2) + (3 * width / 4) * 3;
    EXPECT_GT(left[0], 170);
    EXPECT_LT(left[2], 80);
    EXPECT_GT(right[2], 170);
    EXPECT_LT(right[0], 80);
}

TEST(DeskConvertToJpeg, EveryFormatOfThePictureDialog) {
    testing::ScratchFolder dir;
    WritePpm(dir / "src.ppm");
    // Formats ImageMagick writes for us.
    for (const char* ext : {"png", "gif", "bmp", "tif", "ico"}) {
        const std::string source = dir / (std::string("pic.") + ext);
        ASSERT_EQ(testing::Run("convert " + testing::Quote(dir / "src.ppm") + " " + testing::Quote(source)),
                  0);
        const std::string target = dir / (std::string(ext) + ".jpg.jpg");
        std::string error;
        ASSERT_TRUE(ConvertToJpeg(source, target, &error)) << ext << ": " << error;
        SCOPED_TRACE(ext);
        ExpectRedThenBlue(target, 40, 30);
        EXPECT_EQ(testing::ReadJpegFacts(target).components, 3);
    }
    // An EMF drawn by our own writer.
    testing::EmfWriter emf(40, 30);
    emf.Select(0x80000008).Brush(1, 0x1010E0).Select(1).Rectangle(0, 0, 20, 30);
    emf.Brush(2, 0xE01010).Select(2).Rectangle(20, 0, 40, 30);
    testing::WriteBytes(dir / "pic.emf", emf.Finish());
    std::string error;
    ASSERT_TRUE(ConvertToJpeg(dir / "pic.emf", dir / "emf.jpg.jpg", &error)) << error;
    ExpectRedThenBlue(dir / "emf.jpg.jpg", 40, 30);
    // A Windows metafile of the shared fixtures: red left half, blue diamond on the right.
    ASSERT_TRUE(ConvertToJpeg(std::string(FOLIO_FIXTURES) + "/pixmill/wmf-placeable.wmf", dir / "wmf.jpg.jpg",
                              &error))
        << error;
    {
        Raster r;
        ASSERT_TRUE(DecodeJpegFile(dir / "wmf.jpg.jpg", {}, r, error)) << error;
        ASSERT_GT(r.width, 20);
        const uint8_t* left = r.row(r.height / 2) + (r.width / 4) * 3;
        const uint8_t* right = r.row(r.height / 2) + (3 * r.width / 4) * 3;
        EXPECT_GT(left[0], 170);
        EXPECT_LT(left[2], 80);
        EXPECT_GT(right[2], 170);
        EXPECT_LT(right[0], 80);
    }
    // A JPEG under another name is still read as JPEG.
    testing::WriteJpeg(dir / "photo.png", testing::SmoothPicture(64, 48));
    ASSERT_TRUE(ConvertToJpeg(dir / "photo.png", dir / "photo.jpg.jpg", &error)) << error;
    EXPECT_EQ(testing::ReadJpegFacts(dir / "photo.jpg.jpg").width, 64);
}

TEST(DeskConvertToJpeg, UndecodableSourcesLeaveNoTarget) {
    testing::ScratchFolder dir;
    std::ofstream(dir / "bad.png") << "\x89PNG but nothing else";
    std::ofstream(dir / "bad.emf") << "short";
    std::ofstream(dir / "what.xyz") << "unknown";
    for (const char* name : {"bad.png", "bad.emf", "what.xyz", "missing.bmp"}) {
        std::string error;
        EXPECT_FALSE(ConvertToJpeg(dir / name, dir / "out.jpg.jpg", &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(testing::Exists(dir / "out.jpg.jpg")) << name;
    }
}

}  // namespace
}  // namespace picdesk
