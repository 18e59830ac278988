/*
 * Renders EMF byte streams built with EmfWriter through RenderEmf and checks the pixels of the
 * resulting QImage. The tests cover shapes, a bitmap record and text at fixed positions, the
 * window, viewport and world-transform mapping with save and restore, and refusal of inputs that
 * are not EMF. Damaged records and random byte flips must render without failing. Large frames
 * must be capped at kMaxEmfPixels. Colours are compared with a per-channel tolerance through Near.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <random>

#include "emf_reader.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

using testing::EmfWriter;

// EMF colours keep red in the low byte and blue in the high byte.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
constexpr uint32_t kNullPen = 0x80000008;

// Each listed integer is written as four little-endian bytes, with x, y, sw, sh, w and h at their
// fixed slots, and then the DIB bytes are appended unchanged.
std::vector<uint8_t> StretchDiBitsBody(int x, int y, int w, int h, const std::vector<uint8_t>& dib, int sw,
                                       int sh) {
    std::vector<uint8_t> body;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    for (int v : {0, 0, 0, 0, x, y, 0, 0, sw, sh, 80, 40, 120, int(dib.size()) - 40, 0, 0x00CC0020, w, h})
        put(v);
    body.insert(body.end(), dib.begin(), dib.end());
    return body;
}

// The 200x100 drawing holds a red rectangle, a blue ellipse, a green polyline, a yellow bitmap and
// bold black "WWW" text. Both the placement test and the random-damage test start from it.
std::vector<uint8_t> Sample() {
    EmfWriter emf(200, 100);
    emf.Select(kNullPen).Brush(1, kRed).Select(1).Rectangle(10, 10, 60, 60);
    emf.Brush(2, kBlue).Select(2).Ellipse(100, 10, 190, 90);
    emf.Pen(3, 4, kGreen).Select(3).Record(4, {0, 0, 0, 0, 2, 10, 80, 90, 80});  // polyline
    emf.Raw(81, StretchDiBitsBody(65, 10, 30, 30, testing::SolidDib(4, 4, 255, 255, 0), 4, 4));
    emf.Record(24, {0x000000}).Record(18, {1});  // black text, transparent ground
    // A font 20 units high.
    std::vector<int32_t> font = {4, -20, 0, 0, 0, 700, 0, 0};
    for (int i = 0; i < 8; ++i) font.push_back(0);
    EmfWriter& withFont = emf;
    {
        std::vector<uint8_t> body;
        for (int32_t v : font)
            for (int i = 0; i < 4; ++i) body.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        withFont.Raw(82, body).Select(4);
    }
    emf.Text(120, 60, u"WWW");
    return emf.Finish();
}

// Each channel may differ by up to 39, which allows for antialiased edges.
bool Near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40 &&
           std::abs(qBlue(pixel) - expected.blue()) < 40;
}

TEST(DeskEmfPlayer, DrawsTheCommonRecordsInPlace) {
    QImage image;
    std::string error;
    ASSERT_TRUE(RenderEmf(Sample(), image, error)) << error;
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_TRUE(Near(image.pixel(2, 2), Qt::white));
    EXPECT_TRUE(Near(image.pixel(30, 30), Qt::red));
    EXPECT_TRUE(Near(image.pixel(145, 30), Qt::blue));
    // The green pen is 4 wide, so (50,80) lies on the line while (50,75) stays white.
    EXPECT_TRUE(Near(image.pixel(50, 80), Qt::green));
    EXPECT_TRUE(Near(image.pixel(50, 75), Qt::white));
    EXPECT_TRUE(Near(image.pixel(80, 25), Qt::yellow));
    // The text leaves dark pixels right of and above its baseline.
    int dark = 0;
    // The text is anchored at (120,60), so the glyphs fill rows above y=60 and columns to the
    // right of x=120.
    for (int y = 42; y < 60; ++y)
        for (int x = 120; x < 170; ++x) dark += qGray(image.pixel(x, y)) < 80;
    EXPECT_GT(dark, 20);
}

// A 1000x1000 window maps onto a 200x100 viewport, scaling x by 0.2 and y by 0.1. The first
// rectangle covers 0..100 by 0..50. The moved one covers 500..750 in x, which maps to 100..150, so
// (110,10) is red and (160,10) white. The blue rectangle maps to 0..20 by 90..100.
TEST(DeskEmfPlayer, WindowAndViewportScaleTheDrawing) {
    EmfWriter emf(200, 100);
    emf.Record(17, {8})           // anisotropic
        .Record(9, {1000, 1000})  // window extent
        .Record(11, {200, 100})   // viewport extent
        .Select(kNullPen)
        .Brush(1, kRed)
        .Select(1)
        .Rectangle(0, 0, 500, 500)
        .Record(33, {})                                             // save
        .Record(35, {0x3F800000, 0, 0, 0x3F800000, 0x43FA0000, 0})  // world: move by 500
        .Rectangle(0, 0, 250, 250)
        .Record(34, {-1});  // restore: the move is gone
    emf.Brush(2, kBlue).Select(2).Rectangle(0, 900, 100, 1000);
    QImage image;
    std::string error;
    ASSERT_TRUE(RenderEmf(emf.Finish(), image, error)) << error;
    EXPECT_TRUE(Near(image.pixel(50, 25), Qt::red));
    EXPECT_TRUE(Near(image.pixel(110, 10), Qt::red));
    EXPECT_TRUE(Near(image.pixel(160, 10), Qt::white));
    EXPECT_TRUE(Near(image.pixel(8, 95), Qt::blue));
}

TEST(DeskEmfPlayer, RefusesFilesThatAreNoEmf) {
    QImage image;
    std::string error;
    const std::vector<std::vector<uint8_t>> files = {{}, {1, 2, 3}, std::vector<uint8_t>(200, 0)};
    for (const auto& f : files) EXPECT_FALSE(RenderEmf(f, image, error));
    // A header whose size runs past the file.
    auto file = Sample();
    file[4] = 0xFF, file[5] = 0xFF;
    EXPECT_FALSE(RenderEmf(file, image, error));
}

// Each damaged bitmap body is followed by records with impossible counts, coordinates, objects and
// transforms. Rendering must still succeed at the frame size.
TEST(DeskEmfPlayer, DamagedRecordsAreSkippedWithoutHarm) {
    const auto dib = testing::SolidDib(4, 4, 1, 2, 3);
    auto lyingBitmap = StretchDiBitsBody(0, 0, 10, 10, dib, 4, 4);
    lyingBitmap[48] = 0xF0;  // offset of the header far outside the record
    auto hugeBitmap = StretchDiBitsBody(0, 0, 10, 10, dib, 4, 4);
    hugeBitmap[76] = 0xFF, hugeBitmap[77] = 0xFF, hugeBitmap[78] = 0xFF, hugeBitmap[79] = 0x7F;  // width
    auto wrongBits = StretchDiBitsBody(0, 0, 10, 10, dib, 4, 4);
    wrongBits[86] = 7;  // 7 bits per pixel
    const std::vector<std::vector<uint8_t>> bodies = {
        lyingBitmap, hugeBitmap, wrongBits, {}, std::vector<uint8_t>(3, 0xFF),
    };
    for (const auto& body : bodies) {
        EmfWriter emf(50, 50);
        emf.Raw(81, body)
            .Record(3, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2})                 // polygon claiming 2^31 points
            .Record(8, {0, 0, 0, 0, 0x7FFFFFFF, 5, 3})                 // poly-polygon counts that lie
            .Record(34, {-5})                                          // restore without save
            .Record(37, {12345})                                       // select an unknown object
            .Record(43, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})  // rectangle beyond everything
            .Record(38, {1, 0, 0x7FFFFFFF, 0, 0})
            .Select(1)
            .Record(54, {40, 40})  // enormous pen
            .Record(35, {0x7F7FFFFF, 0, 0, 0x7F7FFFFF, 0, 0})
            .Ellipse(0, 0, 10, 10)
            .Text(5, 5, u"x");
        QImage image;
        std::string error;
        EXPECT_TRUE(RenderEmf(emf.Finish(), image, error));
        EXPECT_EQ(image.size(), QSize(50, 50));
    }
}

TEST(DeskEmfPlayer, SurvivesRandomDamage) {
    const auto good = Sample();
    // The fixed seed makes all 300 rounds repeatable. The first 88 bytes are never changed, and
    // every third round also truncates the file.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        auto file = good;
        for (int flips = 0; flips < 8; ++flips) file[88 + random() % (file.size() - 88)] = uint8_t(random());
        if (round % 3 == 0) file.resize(88 + random() % (file.size() - 88));
        QImage image;
        std::string error;
        // Each outcome is acceptable only in its own form: a success must give a non-empty image
        // within the pixel cap, and a failure must give a message.
        if (RenderEmf(file, image, error)) {
            EXPECT_FALSE(image.isNull());
            EXPECT_LE(int64_t(image.width()) * image.height(), kMaxEmfPixels);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(DeskEmfPlayer, HugeFramesAreScaledToTheCap) {
    std::vector<uint8_t> file = EmfWriter(100, 100).Finish();
    // Frame of 10 m × 10 m at 4 pixels per millimetre: 40,000 pixels a side.
    const uint32_t side = 1000000;
    for (int i = 0; i < 4; ++i)
        file[32 + i] = uint8_t(side >> (8 * i)), file[36 + i] = uint8_t(side >> (8 * i));
    QImage image;
    std::string error;
    ASSERT_TRUE(RenderEmf(file, image, error));
    // However large the frame is, the rendered area must stay within kMaxEmfPixels.
    EXPECT_LE(int64_t(image.width()) * image.height(), kMaxEmfPixels);
}

}  // namespace
}  // namespace picdesk
