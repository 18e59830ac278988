/*
 * Exercises the compression path from its size arithmetic up to whole batches. The pure helpers
 * TargetSize, CapPixels, ShrinkToward, NextLoopSize and RoundHalfEven are checked against worked
 * numbers. CompressPicture then turns a working copy into a result JPEG, removing the copy only on
 * success. OpenJpegFile with DecodeJpeg is held equal to DecodeJpegMemory, NamesFor fixes the
 * working-copy and result names, and CompressALlPic runs the whole list with progress reports.
 * Pictures are generated into a ScratchFolder and judged by reading back the written JPEG's width,
 * height, components and size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compress.hpp"
#include "jpeg_codec.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

using testing::FileSize;
using testing::ReadJpegFacts;

// One side zero scales the other side by its ratio: 1600x1200 at W=800 gives 800/1600 = 0.5, so
// 1200 x 0.5 = 600. Two positive sides are taken exactly. Both zero, or any negative side, keeps
// the source size. The last three rows show ties rounding to the even neighbour.
TEST(DeskCompressionSizes, TargetSizeRules) {
    const struct {
        Size source;
        int w, h;
        Size expected;
    } cases[] = {
        {{1600, 1200}, 800, 0, {800, 600}},   {{1600, 1200}, 0, 300, {400, 300}},
        {{1600, 1200}, 800, 800, {800, 800}}, {{1600, 1200}, -1, 300, {1600, 1200}},
        {{1600, 1200}, 0, 0, {1600, 1200}},   {{1600, 1200}, 300, -2, {1600, 1200}},
        {{1000, 3}, 500, 0, {500, 2}},  // 1.5 rounds to the even 2
        {{1000, 5}, 500, 0, {500, 2}},  // 2.5 rounds to the even 2
        {{1000, 7}, 500, 0, {500, 4}},  // 3.5 rounds to 4
    };
    // Each row's source and settings go into the failure message, so a failing row can be told
    // apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(TargetSize(c.source, c.w, c.h), c.expected)
            << c.source.width << "x" << c.source.height << " W=" << c.w << " H=" << c.h;
}

TEST(DeskCompressionSizes, PixelCapMultipliesBothSidesByTheFactor) {
    // A 32,000,000-pixel input comes out halved on both sides, while 16,000,000 pixels pass
    // unchanged.
    EXPECT_EQ(CapPixels({8000, 4000}), (Size{4000, 2000}));
    EXPECT_EQ(CapPixels({4000, 4000}), (Size{4000, 4000}));
    // Settings large enough to overflow a 32-bit product still give a small picture.
    Size huge = CapPixels({100000, 100000});
    // 100000 x 100000 is 10^10 pixels, past the int range. The square shape survives because both
    // sides get one factor.
    EXPECT_EQ(huge, (Size{160, 160}));
}

TEST(DeskCompressionSizes, ShrinkRoundUsesLimitOverSize) {
    // The factor is limit over size, 100000 / 250000 = 0.4, so 1000x500 becomes 400x200. When that
    // factor already changes the size, NextLoopSize gives the same answer as ShrinkToward.
    EXPECT_EQ(ShrinkToward({1000, 500}, 100000, 250000), (Size{400, 200}));
    EXPECT_EQ(NextLoopSize({1000, 500}, 100000, 250000), (Size{400, 200}));
    // 100,050 bytes for a limit of 100,000: 400 x 0.9995 rounds back to 400.
    EXPECT_EQ(ShrinkToward({400, 300}, 100000, 100050), (Size{400, 300}));
    // When rounding leaves ShrinkToward's result unchanged, NextLoopSize still removes one pixel
    // from each side, so the size loop always makes progress.
    EXPECT_EQ(NextLoopSize({400, 300}, 100000, 100050), (Size{399, 299}));
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
}

// Each test gets a fresh folder. dir is declared before source and target because members
// initialise in declaration order, and both paths are built from it. The doubled .jpg matches the
// working-copy naming checked in WorkingCopyAndResult.
class DeskCompressPictureTest : public ::testing::Test {
  protected:
    testing::ScratchFolder dir;
    std::string source = dir / "work.jpg.jpg";
    std::string target = dir / "work.jpg";
};

TEST_F(DeskCompressPictureTest, ResizesReencodesAndRemovesTheWorkingCopy) {
    testing::WriteJpeg(source, testing::SmoothPicture(1600, 1200));
    std::string error;
    // 800 wide with height 0 follows the TargetSize rule, giving 800x600. A limit of 0 runs no
    // size loop.
    ASSERT_TRUE(CompressPicture(source, target, 800, 0, 75, false, 0, error)) << error;
    auto facts = ReadJpegFacts(target);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.components, 3);
    EXPECT_FALSE(facts.progressive);
    // A successful run deletes the working copy it read from.
    EXPECT_FALSE(testing::Exists(source));
}

TEST_F(DeskCompressPictureTest, GrayOutputHasOneChannel) {
    testing::WriteJpeg(source, testing::SmoothPicture(400, 300));
    std::string error;
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 75, true, 0, error)) << error;
    auto facts = ReadJpegFacts(target);
    EXPECT_EQ(facts.components, 1);
    EXPECT_EQ(facts.width, 400);
    EXPECT_EQ(facts.height, 300);
    // djpeg, a decoder we did not write, reads it as a gray picture.
    std::string header;
    // head keeps only the two-byte netpbm magic, and P5 is the binary graymap format.
    ASSERT_EQ(testing::Run("djpeg -pnm " + testing::Quote(target) + " | head -c 2", &header), 0);
    EXPECT_EQ(header, "P5");
}

TEST_F(DeskCompressPictureTest, TheSizeLimitLoopEndsWithinTheLimit) {
    // Noise compresses badly: the first encode is far above the limit.
    testing::WriteJpeg(source, testing::NoisyPicture(900, 700), 95);
    std::string error;
    // The limit 30 means 30,000 bytes, which the next check enforces.
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 90, false, 30, error)) << error;
    EXPECT_LE(FileSize(target), 30000u);
    auto facts = ReadJpegFacts(target);
    EXPECT_LT(facts.width, 900);
    // The proportions stay within rounding.
    EXPECT_NEAR(double(facts.width) / facts.height, 900.0 / 700.0, 0.05);
}

TEST_F(DeskCompressPictureTest, LimitIsInThousandsOfBytes) {
    // A result a little over 100,000 bytes but under 102,400 must shrink.
    // Noise pictures of a few widths are tried until one re-encodes to a size
    // between the two readings of "100 K".
    std::string error;
    // The source is written at the given width and re-encoded at quality 85 through the same
    // decoder and encoder, which predicts the size a quality-85 CompressPicture run starts from.
    auto reencodedSize = [&](int width) {
        testing::WriteJpeg(source, testing::NoisyPicture(width, 200, 7), 95);
        Raster decoded;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(DecodeJpegFile(source, {}, decoded, error) &&
                    EncodeJpeg(decoded, 85, false, bytes, error));
        return double(bytes.size());
    };
    // Bytes per column are estimated from a 300-wide sample. For example, 30,000 bytes gives 100
    // per column, so the estimate is 1012 and the search runs over widths 992 to 1032.
    const double perColumn = reencodedSize(300) / 300;
    int chosen = -1;
    // 101,200 lies between 100,000 and 102,400, so the search is centred inside the window that
    // separates the two readings.
    const int estimate = int(101200 / perColumn);
    for (int width = estimate - 20; width <= estimate + 20 && chosen < 0; ++width) {
        double size = reencodedSize(width);
        if (size > 100000 && size <= 102400) chosen = width;
    }
    ASSERT_GT(chosen, 0) << "no width lands between 100,000 and 102,400 bytes";
    reencodedSize(chosen);
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 85, false, 100, error)) << error;
    EXPECT_LE(FileSize(target), 100000u);
    // A narrower result shows that 100 was read as 100,000 bytes. Under 102,400 the picture would
    // have been kept as it was.
    EXPECT_LT(ReadJpegFacts(target).width, chosen);
}

// The source is rewritten before each run because a successful run deletes it. Byte-equal results
// at quality 0 and 1, together with a different size at 20, show that 0 is raised to 1.
TEST_F(DeskCompressPictureTest, QualityZeroActsAsOne) {
    Raster picture = testing::NoisyPicture(200, 150, 3);
    testing::WriteJpeg(source, picture);
    std::string error;
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 0, false, 0, error));
    const auto atZero = FileSize(target);
    testing::WriteJpeg(source, picture);
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 1, false, 0, error));
    EXPECT_EQ(atZero, FileSize(target));
    testing::WriteJpeg(source, picture);
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 20, false, 0, error));
    EXPECT_NE(atZero, FileSize(target));
}

// The 4000x2 strip at quality 100 and a 1,000-byte limit keeps shrinking until a side would hit
// zero. The call still succeeds, writes the last attempt and removes the source.
TEST_F(DeskCompressPictureTest, LoopStopsWhenASideWouldReachZero) {
    // A limit of 1,000 bytes cannot be met by noise at quality 100 with a
    // 1-pixel-high strip; the loop stops with the last result kept.
    testing::WriteJpeg(source, testing::NoisyPicture(4000, 2, 5), 100);
    std::string error;
    ASSERT_TRUE(CompressPicture(source, target, 0, 0, 100, false, 1, error)) << error;
    EXPECT_TRUE(testing::Exists(target));
    EXPECT_FALSE(testing::Exists(source));
    EXPECT_GE(ReadJpegFacts(target).height, 1);
}

// An absent source counts as success and writes no target. A source that is not a JPEG fails with
// a message and is left in place.
TEST_F(DeskCompressPictureTest, MissingSourceDoesNothingAndBadSourceFails) {
    std::string error;
    EXPECT_TRUE(CompressPicture(source, target, 0, 0, 75, true, 100, error));
    EXPECT_FALSE(testing::Exists(target));

    std::ofstream(source) << "not a jpeg at all";
    EXPECT_FALSE(CompressPicture(source, target, 0, 0, 75, true, 100, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(testing::Exists(source));
}

TEST(DeskJpegFromFile, ReadPieceByPieceGivesTheInMemoryPicture) {
    // A file of several read pieces, whole and cut short (the decoder warns
    // and fills the rest), at full size and shrunk in the DCT stage.
    testing::ScratchFolder dir;
    const std::string whole = dir / "whole.jpg";
    testing::WriteJpeg(whole, testing::NoisyPicture(1200, 900, 5), 95);
    std::ifstream in(whole, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The file must exceed three 256 KiB pieces (786,432 bytes), so a file read spans several
    // pieces.
    ASSERT_GT(bytes.size(), 3u * (256u << 10));
    const struct {
        size_t keep;
        int minWidth;
    } cases[] = {{bytes.size(), 0}, {bytes.size(), 500}, {bytes.size() * 2 / 3, 0}, {700, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keep << " bytes, at least " << c.minWidth << " wide");
        const std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.keep));
        const std::string path = dir / "kept.jpg";
        testing::WriteBytes(path, kept);
        const JpegDecodeOptions options{c.minWidth, 0, false};
        Raster fromMemory, fromFile;
        std::string error;
        ASSERT_TRUE(DecodeJpegMemory(kept, options, fromMemory, error)) << error;
        CompressionBuffers buffers;
        folio::files::UniqueFile file;
        JpegInput input;
        // The second argument is the name used in error messages, as the next test shows.
        ASSERT_EQ(OpenJpegFile(path, "kept.jpg.jpg", buffers, file, input, error), JpegOpen::kOpened);
        // The options callback ignores its two arguments, so file and memory decoding run with
        // identical options.
        ASSERT_TRUE(DecodeJpeg(
            input, [&](int, int) { return options; }, fromFile, error))
            << error;
        EXPECT_EQ(fromFile.width, fromMemory.width);
        EXPECT_EQ(fromFile.height, fromMemory.height);
        EXPECT_TRUE(fromFile.pixels == fromMemory.pixels);
    }
}

// The same buffers, file and input objects are reused across the three opens. Errors name the
// working copy, not the path that was opened.
TEST(DeskJpegFromFile, FilesThatCannotBeReadNameTheWorkingCopy) {
    testing::ScratchFolder dir;
    CompressionBuffers buffers;
    folio::files::UniqueFile file;
    JpegInput input;
    std::string error;
    EXPECT_EQ(OpenJpegFile(dir / "missing.jpg", "w.jpg.jpg", buffers, file, input, error),
              JpegOpen::kCannotOpen);
    testing::WriteBytes(dir / "empty.jpg", {});
    EXPECT_EQ(OpenJpegFile(dir / "empty.jpg", "w.jpg.jpg", buffers, file, input, error),
              JpegOpen::kCannotRead);
    EXPECT_EQ(error, "Cannot read w.jpg.jpg");
    // A folder opens, but every read of it fails.
    error.clear();
    ASSERT_EQ(OpenJpegFile(dir.path().string(), "w.jpg.jpg", buffers, file, input, error), JpegOpen::kOpened);
    Raster out;
    EXPECT_FALSE(DecodeJpeg(
        input, [](int, int) { return JpegDecodeOptions{}; }, out, error));
    EXPECT_EQ(error, "Cannot read w.jpg.jpg");
}

// The extension is lowercased and replaced by .jpg, and the working copy adds a second .jpg. A
// trailing slash or the root folder produces no doubled slash, and only the last dot-part counts
// as the extension.
TEST(DeskCompressionNames, WorkingCopyAndResult) {
    EXPECT_EQ(NamesFor("/pics", "/in/a.JPG").workingCopy, "/pics/a.jpg.jpg");
    EXPECT_EQ(NamesFor("/pics", "/in/a.JPG").result, "/pics/a.jpg");
    EXPECT_EQ(NamesFor("/pics/", "/in/a.png").result, "/pics/a.jpg");
    EXPECT_EQ(NamesFor("/", "/in/a.png").result, "/a.jpg");
    EXPECT_EQ(NamesFor("/pics", "/in/scan.2024.tif").result, "/pics/scan.2024.jpg");
}

// Start clears the values list, so only the latest run's SetValue calls are kept.
class CountingProgress : public Progress {
  public:
    void Start(int maximum) override { this->maximum = maximum, values.clear(); }
    void SetValue(int value) override { values.push_back(value); }
    int maximum = -1;
    std::vector<int> values;
};

TEST(DeskCompressAll, OneResultPerEntryInOrder) {
    testing::ScratchFolder dir;
    testing::WriteJpeg(dir / "a.JPG", testing::SmoothPicture(640, 480));
    testing::WriteJpeg(dir / "b.jpeg", testing::SmoothPicture(320, 240));
    // A height of 240 scales 640x480 down to 320x240 and keeps 320x240 as it is.
    CompressionSettings settings{0, 240, 75, true, 100, dir / "pics"};
    CountingProgress progress;
    auto outcome = CompressALlPic({dir / "a.JPG", dir / "b.jpeg"}, settings, &progress);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Results come back in input order, each named after its own source in the pictures folder.
    ASSERT_EQ(outcome.results, (std::vector<std::string>{dir / "pics/a.jpg", dir / "pics/b.jpg"}));
    EXPECT_EQ(ReadJpegFacts(outcome.results[0]).width, 320);
    EXPECT_EQ(ReadJpegFacts(outcome.results[1]).height, 240);
    EXPECT_EQ(progress.maximum, 2);
    // Start receives the entry count, then SetValue is called once per finished entry, counting
    // from 1.
    EXPECT_EQ(progress.values, (std::vector<int>{1, 2}));
    // No working copy is left behind.
    EXPECT_FALSE(testing::Exists(dir / "pics/a.jpg.jpg"));
    EXPECT_FALSE(testing::Exists(dir / "pics/b.jpg.jpg"));
}

// The sources already sit in the output folder under the result and working-copy names. Their
// sizes must stay unchanged, and every result must land at some other path.
TEST(DeskCompressAll, SourcesInThePictureFolderAreNeverReplaced) {
    testing::ScratchFolder dir;
    const std::string pics = dir / "pics";
    std::filesystem::create_directory(pics);
    testing::WriteJpeg(pics + "/a.jpg", testing::SmoothPicture(200, 100));
    testing::WriteJpeg(pics + "/b.jpg.jpg", testing::SmoothPicture(120, 100));
    const auto aBefore = FileSize(pics + "/a.jpg"), bBefore = FileSize(pics + "/b.jpg.jpg");
    // Both sides are given as 50, so each result is exactly 50 wide whatever its source shape.
    CompressionSettings settings{50, 50, 30, true, 0, pics};
    auto outcome = CompressALlPic({pics + "/a.jpg", pics + "/b.jpg.jpg"}, settings, nullptr);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(FileSize(pics + "/a.jpg"), aBefore);
    EXPECT_EQ(FileSize(pics + "/b.jpg.jpg"), bBefore);
    ASSERT_EQ(outcome.results.size(), 2u);
    for (const auto& r : outcome.results) {
        EXPECT_NE(r, pics + "/a.jpg");
        EXPECT_NE(r, pics + "/b.jpg.jpg");
        EXPECT_EQ(ReadJpegFacts(r).width, 50) << r;
    }
}

// The two inputs share one file name, so the results need distinct paths. The widths 300 and 100
// show that neither result overwrote the other.
TEST(DeskCompressAll, TwoSourcesWithOneNameKeepTheirOwnPictures) {
    testing::ScratchFolder dir;
    std::filesystem::create_directories(dir / "x");
    std::filesystem::create_directories(dir / "y");
    testing::WriteJpeg(dir / "x/scan.jpg", testing::SmoothPicture(300, 100));
    testing::WriteJpeg(dir / "y/scan.jpg", testing::SmoothPicture(100, 300));
    CompressionSettings settings{0, 0, 75, false, 0, dir / "pics"};
    auto outcome = CompressALlPic({dir / "x/scan.jpg", dir / "y/scan.jpg"}, settings, nullptr);
    ASSERT_TRUE(outcome.ok);
    ASSERT_NE(outcome.results[0], outcome.results[1]);
    EXPECT_EQ(ReadJpegFacts(outcome.results[0]).width, 300);
    EXPECT_EQ(ReadJpegFacts(outcome.results[1]).width, 100);
}

TEST(DeskCompressAll, UnconvertibleEntryIsListedWithoutAFileAndABadJpegStopsTheRun) {
    testing::ScratchFolder dir;
    std::ofstream(dir / "broken.png") << "no picture";
    std::ofstream(dir / "fake.jpg") << "no picture either";
    testing::WriteJpeg(dir / "good.jpg", testing::SmoothPicture(64, 64));
    CompressionSettings settings{0, 0, 75, true, 0, dir / "pics"};

    // An unconvertible PNG and an empty path each still take a slot in the results with no file
    // behind it, and the run stays ok.
    auto listed = CompressALlPic({dir / "broken.png", "", dir / "good.jpg"}, settings, nullptr);
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.results.size(), 3u);
    EXPECT_FALSE(testing::Exists(listed.results[0]));
    EXPECT_FALSE(testing::Exists(listed.results[1]));
    EXPECT_TRUE(testing::Exists(listed.results[2]));

    // A .jpg that fails to decode stops the run with an error. Only the entry before it remains in
    // the results.
    auto stopped = CompressALlPic({dir / "good.jpg", dir / "fake.jpg", dir / "good.jpg"}, settings, nullptr);
    EXPECT_FALSE(stopped.ok);
    EXPECT_FALSE(stopped.error.empty());
    EXPECT_EQ(stopped.results.size(), 1u);
}

}  // namespace
}  // namespace picdesk
