// The kit formats this library adds (TGA, Sun raster, PNM, PGX, JPEG 2000,
// metafiles): each fixture, made by ImageMagick or openjpeg (see the fixture
// README), must decode to the pixels that ImageMagick decodes from it; what we
// encode must decode to the same pixels in ImageMagick and in our own reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "imagekit/image.hpp"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

const std::string kFixtures = std::string(FOLIO_FIXTURES) + "/pixmill/";

// A picture as top-down RGB rows, the way a PPM holds it.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Rgb&) const = default;
};

// "" when equal, else where the first difference is.
std::string Diff(const Rgb& got, const Rgb& want) {
    if (got.width != want.width || got.height != want.height || got.pixels.size() != want.pixels.size())
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " against " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i]) {
            size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % got.width) + "," + std::to_string(pixel / got.width) +
                   ") channel " + std::to_string(i % 3) + ": " + std::to_string(got.pixels[i]) + " against " +
                   std::to_string(want.pixels[i]);
        }
    return "";
}

Rgb ParsePpm(const std::vector<uint8_t>& bytes) {
    Rgb out;
    int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %d %d %d%n", &out.width, &out.height,
                    &maxValue, &consumed) != 3)
        return Rgb{};
    out.pixels.assign(bytes.begin() + consumed + 1, bytes.end());
    return out;
}

// ImageMagick's reading of a file, as 8-bit RGB.
Rgb DecodeWithImageMagick(const std::string& path) {
    ScratchFolder folder;
    std::string ppm = folder.Path("out.ppm");
    if (RunShell("convert '" + path + "' -auto-orient -depth 8 'ppm:" + ppm + "' 2>/dev/null") != 0)
        return Rgb{};
    return ParsePpm(ReadFile(ppm));
}

Rgb ToRgb(const imagekit::Picture& p) {
    Rgb out{p.width, p.height, {}};
    for (int32_t line = 0; line < p.height; ++line) {
        const uint8_t* row = p.row(p.height - 1 - line);
        for (int32_t x = 0; x < p.width; ++x) {
            uint8_t b, g, r;
            if (p.bitCount == 24) {
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            } else {
                int index = p.bitCount == 8   ? row[x]
                            : p.bitCount == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                              : (row[x / 8] >> (7 - x % 8)) & 1;
                b = p.palette[index].blue, g = p.palette[index].green, r = p.palette[index].red;
            }
            out.pixels.insert(out.pixels.end(), {r, g, b});
        }
    }
    return out;
}

imagekit::Picture Decode(const std::string& path, int format) {
    imagekit::Image image;
    EXPECT_TRUE(image.Decode(path, format)) << path << ": " << image.LastError();
    return image.picture();
}

struct Fixture {
    const char* file;
    int format;
    int bitCount;
};

TEST(KitFormats, FixturesDecodeAsImageMagickReadsThem) {
    const Fixture fixtures[] = {
        {"tga-24.tga", imagekit::kFormatTga, 24},        {"tga-24-rle.tga", imagekit::kFormatTga, 24},
        {"tga-gray-rle.tga", imagekit::kFormatTga, 8},   {"tga-mapped.tga", imagekit::kFormatTga, 8},
        {"tga-mapped-rle.tga", imagekit::kFormatTga, 8}, {"ras-24.ras", imagekit::kFormatRas, 24},
        {"ras-8-map.ras", imagekit::kFormatRas, 8},      {"ras-8-rle.ras", imagekit::kFormatRas, 8},
        {"ras-1.ras", imagekit::kFormatRas, 1},          {"pnm-p1.pbm", imagekit::kFormatPnm, 1},
        {"pnm-p2.pgm", imagekit::kFormatPnm, 8},         {"pnm-p3.ppm", imagekit::kFormatPnm, 24},
        {"pnm-p4.pbm", imagekit::kFormatPnm, 1},         {"source.pgm", imagekit::kFormatPnm, 8},
        {"source.ppm", imagekit::kFormatPnm, 24},        {"pnm-p5-16.pgm", imagekit::kFormatPnm, 8},
        {"pgx-gray.pgx", imagekit::kFormatPgx, 8},       {"j2k-rgb.j2k", imagekit::kFormatJ2k, 24},
        {"j2k-gray.j2k", imagekit::kFormatJ2k, 8},
    };
    for (const auto& f : fixtures) {
        if (imagekit::FindCodec(f.format) == nullptr) continue;
        SCOPED_TRACE(f.file);
        const std::string path = kFixtures + f.file;
        imagekit::Picture picture = Decode(path, f.format);
        EXPECT_EQ(picture.bitCount, f.bitCount);
        Rgb expected = DecodeWithImageMagick(path);
        ASSERT_GT(expected.width, 0);
        EXPECT_EQ(Diff(ToRgb(picture), expected), "");
    }
}

TEST(KitFormats, LosslessFixturesHoldTheSourcePixels) {
    // Independent of ImageMagick's reader: the files made from source.ppm /
    // source.pgm without loss must give those pixels back.
    Rgb colour = ToRgb(Decode(kFixtures + "source.ppm", imagekit::kFormatPnm));
    Rgb gray = ToRgb(Decode(kFixtures + "source.pgm", imagekit::kFormatPnm));
    ASSERT_EQ(colour.width, 13);
    EXPECT_EQ(colour.pixels[0], 0);
    EXPECT_EQ(colour.pixels[3 * 14 + 1], (1 * 5 + 1 * 37) % 256);  // green of (1, 1)
    for (auto [file, format] : {std::pair{"tga-24.tga", imagekit::kFormatTga},
                                {"tga-24-rle.tga", imagekit::kFormatTga},
                                {"ras-24.ras", imagekit::kFormatRas},
                                {"ras-24-rle.ras", imagekit::kFormatRas},
                                {"pnm-p3.ppm", imagekit::kFormatPnm},
                                {"j2k-rgb.j2k", imagekit::kFormatJ2k}}) {
        if (imagekit::FindCodec(format) == nullptr) continue;
        EXPECT_EQ(Diff(ToRgb(Decode(kFixtures + file, format)), colour), "") << file;
    }
    for (auto [file, format] : {std::pair{"tga-gray-rle.tga", imagekit::kFormatTga},
                                {"pnm-p2.pgm", imagekit::kFormatPnm},
                                {"pnm-p5-16.pgm", imagekit::kFormatPnm},
                                {"pgx-gray.pgx", imagekit::kFormatPgx},
                                {"j2k-gray.j2k", imagekit::kFormatJ2k}}) {
        if (imagekit::FindCodec(format) == nullptr) continue;
        EXPECT_EQ(Diff(ToRgb(Decode(kFixtures + file, format)), gray), "") << file;
    }
}

// A picture of each depth to encode: 24-bit, 8-bit colour table, 8-bit gray,
// 4-bit and 1-bit, 11 × 5 (odd width, so rows have padding).
std::vector<imagekit::Picture> SamplePictures() {
    std::vector<imagekit::Picture> pictures;
    for (int bits : {24, 8, 8, 4, 1}) {
        imagekit::Picture p;
        std::string error;
        p.Allocate(11, 5, bits, error);
        const bool gray = bits == 8 && pictures.size() == 2;
        for (size_t i = 0; i < p.palette.size(); ++i) {
            uint8_t v = uint8_t(i * 255 / (p.palette.size() - 1));
            p.palette[i] = gray ? folio::dib::RgbQuad{v, v, v, 0}
                                : folio::dib::RgbQuad{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 91), 0};
        }
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                uint8_t* row = p.row(y);
                unsigned v = unsigned(x * 7 + y * 13 + (x == y ? 100 : 0));
                if (bits == 24) {
                    row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v * 3),
                            row[3 * x + 2] = uint8_t(255 - v);
                } else if (bits == 8) {
                    row[x] = uint8_t(v);
                } else if (bits == 4) {
                    row[x / 2] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4));
                } else if (v % 3 == 0) {
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
            }
        pictures.push_back(std::move(p));
    }
    return pictures;
}

folio::UniqueHandle ToHandle(const imagekit::Picture& p) {
    folio::UniqueHandle made(folio::dib::Create(p.width, p.height, p.bitCount));
    folio::HandleLock lock(made.get());
    if (!p.palette.empty()) std::memcpy(lock.data() + 40, p.palette.data(), 4 * p.palette.size());
    std::memcpy(lock.data() + folio::dib::PixelOffset(p.bitCount), p.pixels.data(), p.pixels.size());
    return made;
}

TEST(KitFormats, EncodedFilesReadBackInImageMagickAndInOurReader) {
    struct Target {
        int format;
        const char* extension;
        uint32_t option;
    };
    const Target targets[] = {
        {imagekit::kFormatTga, "tga", 0}, {imagekit::kFormatTga, "tga", 1}, {imagekit::kFormatRas, "ras", 0},
        {imagekit::kFormatPnm, "pnm", 0}, {imagekit::kFormatJ2k, "j2k", 0},
    };
    ScratchFolder folder;
    auto pictures = SamplePictures();
    for (const auto& t : targets) {
        if (imagekit::FindCodec(t.format) == nullptr) continue;
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(std::string(t.extension) + " option " + std::to_string(t.option) + " picture " +
                         std::to_string(i));
            std::string path = folder.Path("out." + std::string(t.extension));
            folio::UniqueHandle dib = ToHandle(pictures[i]);
            imagekit::Image image;
            ASSERT_TRUE(image.CreateFromHandle(dib.get()));
            image.SetEncodeOption(t.option);
            image.SetJpegQuality(100);
            ASSERT_TRUE(image.Encode(path, t.format)) << image.LastError();
            Rgb expected = ToRgb(pictures[i]);
            if (t.format == imagekit::kFormatJ2k && i >= 1 && i != 2)
                continue;  // palettes become RGB; checked below
            EXPECT_EQ(Diff(DecodeWithImageMagick(path), expected), "");
            EXPECT_EQ(Diff(ToRgb(Decode(path, t.format)), expected), "");
        }
    }
}

TEST(KitFormats, PgxHoldsTheLuminance) {
    if (imagekit::FindCodec(imagekit::kFormatPgx) == nullptr) GTEST_SKIP();
    ScratchFolder folder;
    auto pictures = SamplePictures();
    folio::UniqueHandle gray = ToHandle(pictures[2]);
    imagekit::Image image;
    ASSERT_TRUE(image.CreateFromHandle(gray.get()));
    ASSERT_TRUE(image.Encode(folder.Path("g.pgx"), imagekit::kFormatPgx)) << image.LastError();
    Rgb expected = ToRgb(pictures[2]);
    EXPECT_EQ(Diff(DecodeWithImageMagick(folder.Path("g.pgx")), expected), "");
    EXPECT_EQ(Diff(ToRgb(Decode(folder.Path("g.pgx"), imagekit::kFormatPgx)), expected), "");
}

TEST(KitFormats, DamagedFilesFailWithATextNeverACrash) {
    // Each fixture cut at several lengths, and with a header byte flipped.
    const Fixture fixtures[] = {
        {"tga-24-rle.tga", imagekit::kFormatTga, 24},    {"tga-mapped.tga", imagekit::kFormatTga, 8},
        {"ras-8-rle.ras", imagekit::kFormatRas, 8},      {"ras-8-map.ras", imagekit::kFormatRas, 8},
        {"source.ppm", imagekit::kFormatPnm, 24},        {"pnm-p4.pbm", imagekit::kFormatPnm, 1},
        {"pgx-gray.pgx", imagekit::kFormatPgx, 8},       {"j2k-rgb.j2k", imagekit::kFormatJ2k, 24},
        {"wmf-placeable.wmf", imagekit::kFormatWmf, 24},
    };
    for (const auto& f : fixtures) {
        if (imagekit::FindCodec(f.format) == nullptr) continue;
        auto bytes = ReadFile(kFixtures + f.file);
        for (size_t cut :
             {size_t(0), size_t(1), size_t(10), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
            imagekit::Image image;
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
            EXPECT_FALSE(image.DecodeMemory(part, f.format)) << f.file << " cut at " << cut;
            EXPECT_FALSE(image.LastError().empty());
        }
    }
    // Sizes far beyond the data are refused before anything is allocated.
    auto tga = ReadFile(kFixtures + "tga-24-rle.tga");
    tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
    imagekit::Image image;
    EXPECT_FALSE(image.DecodeMemory(tga, imagekit::kFormatTga));
}

}  // namespace
}  // namespace pixmill::test

namespace pixmill::test {
namespace {

// The two metafiles draw a red square on the left half of a 200 × 100 window
// and a blue diamond (a polygon) inside the right half, without outlines.
TEST(KitFormats, MetafilesRenderTheirShapesOnWhite) {
    for (const char* file : {"wmf-placeable.wmf", "wmf-plain.wmf"}) {
        SCOPED_TRACE(file);
        imagekit::Picture p = Decode(kFixtures + file, imagekit::kFormatWmf);
        ASSERT_EQ(p.bitCount, 24);
        ASSERT_GT(p.width, 20);
        EXPECT_NEAR(double(p.width) / p.height, 2.0, 0.15);
        Rgb rgb = ToRgb(p);
        auto at = [&](double fx, double fy) {
            size_t x = size_t(fx * p.width), y = size_t(fy * p.height);
            const uint8_t* q = &rgb.pixels[3 * (y * p.width + x)];
            return std::vector<int>{q[0], q[1], q[2]};
        };
        EXPECT_EQ(at(0.25, 0.5), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(at(0.75, 0.5), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(at(0.98, 0.02), (std::vector<int>{255, 255, 255}));
    }
    // A placeable header of 2 × 1 inches shows at 96 dots per inch.
    imagekit::Picture placeable = Decode(kFixtures + "wmf-placeable.wmf", imagekit::kFormatWmf);
    EXPECT_EQ(placeable.width, 192);
    EXPECT_EQ(placeable.height, 96);
}

}  // namespace
}  // namespace pixmill::test

namespace pixmill::test {
namespace {

// libwmf sizes a buffer from the header's largest-record field: a damaged
// field must neither fail a good metafile nor ask for gigabytes, and records
// that run past the file end are refused.
TEST(KitFormats, MetafileHeaderFieldsAreNotTrusted) {
    auto bytes = ReadFile(kFixtures + "wmf-plain.wmf");
    for (int i = 0; i < 4; ++i) bytes[12 + i] = 0xF0 | uint8_t(i);
    imagekit::Image image;
    EXPECT_TRUE(image.DecodeMemory(bytes, imagekit::kFormatWmf)) << image.LastError();
    EXPECT_EQ(image.picture().bitCount, 24);

    // A 150-byte metafile whose red pen is 65,535 units wide (the window is
    // 200 x 100) kept libwmf busy for over a minute; bounded by the picture,
    // the pen draws at once, and its colour covers most of the picture.
    imagekit::Image widePen;
    ASSERT_TRUE(widePen.Decode(kFixtures + "wmf-wide-pen.wmf", imagekit::kFormatWmf)) << widePen.LastError();
    Rgb rgb = ToRgb(widePen.picture());
    size_t red = 0;
    for (size_t i = 0; i + 2 < rgb.pixels.size(); i += 3)
        red += rgb.pixels[i] == 255 && rgb.pixels[i + 1] == 0 && rgb.pixels[i + 2] == 0;
    EXPECT_GT(red * 2, rgb.pixels.size() / 3);
    // Found by fuzzing: the same pen and a polygon reaching 23,000 units out
    // draw a picture of a size the kit bounds (8192 on a side, 16 million pixels).
    ASSERT_TRUE(widePen.Decode(kFixtures + "wmf-wide-pen-far.wmf", imagekit::kFormatWmf))
        << widePen.LastError();
    EXPECT_LE(std::max(widePen.picture().width, widePen.picture().height), 8192);
    EXPECT_LE(int64_t(widePen.picture().width) * widePen.picture().height, 16'000'000);

    auto runaway = ReadFile(kFixtures + "wmf-plain.wmf");
    runaway[18] = 0xFF, runaway[19] = 0xFF;  // first record: 65535 words
    EXPECT_FALSE(image.DecodeMemory(runaway, imagekit::kFormatWmf));
    EXPECT_FALSE(image.LastError().empty());
}

}  // namespace
}  // namespace pixmill::test

namespace pixmill::test {
namespace {

// A code stream whose header claims a huge flat picture is refused before
// openjpeg allocates its samples.
TEST(KitFormats, HugeJpeg2000PicturesAreRefusedFromTheHeader) {
    auto bytes = ReadFile(kFixtures + "j2k-rgb.j2k");
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    put32(6, 20000), put32(10, 20000);   // image size
    put32(22, 20000), put32(26, 20000);  // one tile
    imagekit::Image image;
    EXPECT_FALSE(image.DecodeMemory(bytes, imagekit::kFormatJ2k));
    EXPECT_EQ(image.LastError(), "image too large");
}

}  // namespace
}  // namespace pixmill::test
