/*
 * Checks PDF building in three layers. PlacePicture does the geometry in points, FreePdfPath picks
 * an unused file name, and make_pdf produces the whole document. make_pdf's output is verified
 * with qpdf, pdfinfo, pdfimages and pdftoppm rather than by its own reading. The failure tests
 * require that nothing is written and that a later call still works.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "pdf_builder.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

// These are the A4 page width and height in points.
constexpr float kA4Width = 595.276f, kA4Height = 841.89f;

// The margins apply on both sides, so a 1000x2000 picture fits in 575.276x821.89. It scales by
// min(0.575, 0.411), giving 410.945x821.89. Pictures that already fit are not enlarged. y is the
// bottom edge counted up from the page foot, which is height minus top minus picture height.
TEST(DeskPdfPlacement, PicturesFitInsideTheMarginsFromTheTopLeftCorner) {
    const struct {
        float w, h;
        int left, top;
        Placement expected;
    } cases[] = {
        {1000, 2000, 10, 10, {10, 10, 410.945f, 821.89f}},
        {400, 1000, 10, 10, {10, 10, 328.756f, 821.89f}},
        {300, 200, 10, 10, {10, 841.89f - 200 - 10, 300, 200}},
        {300, 200, -20, -5, {0, 841.89f - 200, 300, 200}},  // negative margins count as 0
        {2000, 1000, 30, 40, {30, 841.89f - 40 - 267.638f, 535.276f, 267.638f}},
    };
    for (const auto& c : cases) {
        Placement p = PlacePicture(kA4Width, kA4Height, c.w, c.h, c.left, c.top);
        EXPECT_NEAR(p.x, c.expected.x, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(p.y, c.expected.y, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(p.width, c.expected.width, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(p.height, c.expected.height, 0.01) << c.w << "x" << c.h;
    }
}

TEST(DeskPdfNaming, ExistingFilesGetOneMoreOne) {
    testing::ScratchFolder dir;
    EXPECT_EQ(FreePdfPath(dir.path().string(), "文件.pdf"), dir / "文件.pdf");
    std::ofstream(dir / "文件.pdf") << "x";
    std::ofstream(dir / "文件1.pdf") << "x";
    // Each clash appends one more "1" before the extension: 文件.pdf and 文件1.pdf are taken, so the
    // answer is 文件11.pdf.
    EXPECT_EQ(FreePdfPath(dir.path().string(), "文件.pdf"), dir / "文件11.pdf");
    // Letter case is ignored; the folder's own name is left alone.
    std::filesystem::create_directory(dir / "a.pdf.d");
    std::ofstream(dir / "a.pdf.d/R.pdf") << "x";
    // R.PDF clashes with the existing R.pdf, and the chosen name gets a lowercase extension.
    EXPECT_EQ(FreePdfPath(dir / "a.pdf.d", "R.PDF"), dir / "a.pdf.d/R1.pdf");
    // Only the file-name part of the name is used.
    EXPECT_EQ(FreePdfPath(dir.path().string(), "../../etc/x.pdf"), dir / "x.pdf");
}

// Only the maximum and the latest value are kept.
class Recorder : public Progress {
  public:
    void Start(int maximum) override { this->maximum = maximum; }
    void SetValue(int value) override { last = value; }
    int maximum = 0, last = 0;
};

TEST(DeskPdfBuild, OnePictureAPageCheckedWithOutsideTools) {
    testing::ScratchFolder dir;
    // A red picture, a tall gray one and a large one that must be fitted.
    Raster red{300, 200, 3, std::vector<uint8_t>(300 * 200 * 3)};
    // Every third byte is red, and green and blue stay 0.
    for (size_t i = 0; i < red.pixels.size(); i += 3) red.pixels[i] = 220;
    testing::WriteJpeg(dir / "red.jpg", red);
    testing::WriteJpeg(dir / "tall.jpg", testing::SmoothPicture(400, 1000), 90, true);
    testing::WriteJpeg(dir / "large.jpg", testing::SmoothPicture(1000, 2000));
    Recorder progress;
    PdfOutcome outcome = make_pdf({dir / "red.jpg", dir / "tall.jpg", dir / "large.jpg"}, dir / "out",
                                  "申报.pdf", 10, 10, 10, &progress);
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.path, dir / "out/申报.pdf");
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(progress.last, 3);

    const std::string pdf = testing::Quote(outcome.path);
    EXPECT_EQ(testing::Run("qpdf --check " + pdf), 0);
    std::string info;
    ASSERT_EQ(testing::Run("pdfinfo " + pdf, &info), 0);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;

    std::string images;
    ASSERT_EQ(testing::Run("pdfimages -list " + pdf, &images), 0);
    // The regex captures page, width, height, colour and encoding from a pdfimages -list row, and
    // skips the object number and the component and bit counts.
    std::regex row(R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s+(\w+)\s+\d+\s+\d+\s+(\w+))");
    std::vector<std::string> seen;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            seen.push_back(m[1].str() + ":" + m[2].str() + "x" + m[3].str() + ":" + m[4].str() + ":" +
                           m[5].str());
    }
    // Each picture keeps its pixel size and JPEG encoding. The tall one is embedded as gray.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:300x200:rgb:jpeg", "2:400x1000:gray:jpeg",
                                              "3:1000x2000:rgb:jpeg"}));

    // Page 1 at 72 dpi: the red picture sits at the top-left margin corner.
    ASSERT_EQ(testing::Run("pdftoppm -r 72 -f 1 -l 1 " + pdf + " " + testing::Quote(dir / "page")), 0);
    std::ifstream ppm(dir / "page-1.ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    ppm >> magic >> w >> h >> max;
    // This skips the single whitespace byte that ends the PPM header.
    ppm.get();
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    ppm.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    ASSERT_EQ(magic, "P6");
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(w, 596);              // 595.276 points at 72 dpi
    EXPECT_GT(at(15, 15)[0], 180);  // inside the picture: red
    EXPECT_LT(at(15, 15)[1], 60);
    EXPECT_GT(at(300, 100)[0], 180);
    EXPECT_EQ(at(5, 5), (std::array<int, 3>{255, 255, 255}));      // margin: white
    EXPECT_EQ(at(320, 100), (std::array<int, 3>{255, 255, 255}));  // right of the picture
    EXPECT_EQ(at(100, 220), (std::array<int, 3>{255, 255, 255}));  // below it
}

TEST(DeskPdfBuild, LibraryErrorWritesNothingAndReportsTheNumbers) {
    testing::ScratchFolder dir;
    testing::WriteJpeg(dir / "ok.jpg", testing::SmoothPicture(50, 50));
    std::ofstream(dir / "bad.jpg") << "not a jpeg";
    const struct {
        std::vector<std::string> pictures;
    } cases[] = {
        {{dir / "ok.jpg", dir / "missing.jpg"}},
        {{dir / "bad.jpg"}},
    };
    for (const auto& c : cases) {
        // A missing file and an undecodable JPEG must both produce an "ERROR: n-n" message and
        // leave no PDF behind.
        PdfOutcome outcome = make_pdf(c.pictures, dir / "out", "文件.pdf", 10, 10, 10, nullptr);
        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(std::regex_match(outcome.error, std::regex(R"(ERROR: \d+-\d+)"))) << outcome.error;
        EXPECT_FALSE(testing::Exists(dir / "out/文件.pdf"));
    }
    // The same builder goes on working after an error.
    EXPECT_TRUE(make_pdf({dir / "ok.jpg"}, dir / "out", "文件.pdf", 10, 10, 10, nullptr).written);
}

// An empty list writes nothing and reports no error, and the output folder is not even created.
TEST(DeskPdfBuild, EmptyListWritesNothing) {
    testing::ScratchFolder dir;
    PdfOutcome outcome = make_pdf({}, dir / "out", "文件.pdf", 10, 10, 10, nullptr);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.error.empty());
    EXPECT_FALSE(testing::Exists(dir / "out"));
}

}  // namespace
}  // namespace picdesk
