// CompressALlPic with two pictures at once against one after the other: the
// same results, names, bytes, progress and files, also when an entry fails
// or when an entry's names depend on a file the entry before it makes.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "compress.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(FOLIO_FIXTURES) + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

// Progress values, and a look into the picture folder at each step.
class RecordingProgress : public Progress {
  public:
    std::function<void(int)> onValue;
    void Start(int maximum) override { starts.push_back(maximum); }
    void SetValue(int value) override {
        values.push_back(value);
        if (onValue) onValue(value);
    }
    std::vector<int> starts;
    std::vector<int> values;
};

// True when some file of the folder is a result still being written beside
// another entry (a hidden ".NAME.partial-..." file).
bool HasResultInTheWorks(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && name.find(".partial-") != std::string::npos) return true;
    }
    return false;
}

struct RunRecord {
    CompressionOutcome outcome;
    std::vector<std::string> resultNames;  // file names of the results
    RecordingProgress progress;
    std::map<std::string, std::string> folderAfter;
};

// The job below, run in its own folder `pics` under `dir` with the pictures
// given `atOnce`. The sources and the stale files of the picture folder are
// the same for every run.
class DeskCompressTwoAtOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "in2");
        testing::WriteJpeg(dir / "in/a.JPG", testing::NoisyPicture(600, 400, 11), 95);
        fs::copy_file(Fixture("kit/png_rgb.png"), dir / "in/b.png");
        fs::copy_file(Fixture("kit/bmp_24.bmp"), dir / "in/x.jpg.jpg.png");
        fs::copy_file(Fixture("kit/gif_8.gif"), dir / "in/x.bmp");
        fs::copy_file(Fixture("kit/gif_8.gif"), dir / "in/c.gif");
        fs::copy_file(Fixture("pixmill/wmf-placeable.wmf"), dir / "in/d.wmf");
        fs::copy_file(Fixture("pixmill/wmf-plain.wmf"), dir / "in/f.wmf");
        testing::EmfWriter emf(120, 80);
        emf.Select(0x80000008).Brush(1, 0x1010E0).Select(1).Rectangle(0, 0, 60, 80);
        emf.Brush(2, 0xE01010).Select(2).Ellipse(60, 0, 120, 80);
        // Text: the player draws it with Qt's fonts, on a worker when two run at once.
        emf.Record(24, {0x000000}).Record(18, {1}).Text(10, 50, u"Folio WWW");
        const std::vector<uint8_t> metafile = emf.Finish();
        testing::WriteBytes(dir / "in/e.emf", metafile);
        testing::WriteBytes(dir / "in/g.emf", metafile);
        fs::copy_file(Fixture("kit/tiff_lzw_rgb.tif"), dir / "in2/a.tif");
        testing::WriteJpeg(dir / "in/h.jpeg", testing::NoisyPicture(500, 500, 12), 95);
        std::ofstream(dir / "in/broken.jpg") << "not a picture";
        std::ofstream(dir / "in/broken2.jpg") << "no picture either";
    }

    std::vector<std::string> Job() const {
        return {dir / "in/a.JPG", dir / "in/b.png", dir / "in/x.jpg.jpg.png",
                dir / "in/x.bmp", dir / "in/c.gif", "",
                dir / "in/d.wmf", dir / "in/e.emf", dir / "in2/a.tif",
                dir / "in/f.wmf", dir / "in/g.emf", dir / "in/h.jpeg"};
    }

    // A picture folder holding a stale working copy of b and an old c.jpg.
    std::string Pics(const std::string& name) const {
        const std::string pics = dir / name;
        fs::create_directories(pics);
        std::ofstream(pics + "/b.jpg.jpg") << "stale working copy";
        std::ofstream(pics + "/c.jpg") << "old result";
        return pics;
    }

    void Run(const std::vector<std::string>& job, const std::string& pics, int atOnce, RunRecord& run) const {
        CompressionSettings settings{300, 0, 60, false, 8, pics};
        run.outcome = CompressALlPic(job, settings, &run.progress, atOnce);
        for (const std::string& result : run.outcome.results) {
            EXPECT_EQ(fs::path(result).parent_path(), fs::path(pics)) << result;
            run.resultNames.push_back(fs::path(result).filename().string());
        }
        run.folderAfter = Listing(pics);
    }

    testing::ScratchFolder dir;
};

TEST_F(DeskCompressTwoAtOnce, SameResultsNamesBytesAndProgressAsOneAfterTheOther) {
    const std::vector<std::string> job = Job();
    RunRecord serial, twoAtOnce;
    Run(job, Pics("pics1"), 1, serial);
    Run(job, Pics("pics2"), 2, twoAtOnce);

    ASSERT_TRUE(serial.outcome.ok) << serial.outcome.error;
    ASSERT_TRUE(twoAtOnce.outcome.ok) << twoAtOnce.outcome.error;
    // The names the serial run chooses: a stale working copy of b and a
    // second a give b_2 and a_2; x.jpg.jpg's result takes x's working copy
    // name, so x becomes x_2; the empty entry is listed without a file.
    const std::vector<std::string> expected = {"a.jpg", "b_2.jpg", "x.jpg.jpg", "x_2.jpg", "c.jpg", ".jpg",
                                               "d.jpg", "e.jpg",   "a_2.jpg",   "f.jpg",   "g.jpg", "h.jpg"};
    EXPECT_EQ(serial.resultNames, expected);
    EXPECT_EQ(twoAtOnce.resultNames, expected);

    std::vector<int> steps(job.size());
    for (size_t i = 0; i < steps.size(); ++i) steps[i] = int(i) + 1;
    EXPECT_EQ(serial.progress.values, steps);
    EXPECT_EQ(twoAtOnce.progress.values, steps);
    EXPECT_EQ(twoAtOnce.progress.starts, (std::vector<int>{int(job.size())}));

    // The same files, byte for byte: results, the stale working copy, and
    // neither working copies nor results in the works left behind.
    EXPECT_EQ(serial.folderAfter, twoAtOnce.folderAfter);
    EXPECT_EQ(twoAtOnce.folderAfter.size(), expected.size() - 1 + 1);  // no file for "", plus b.jpg.jpg
    EXPECT_EQ(twoAtOnce.folderAfter.at("b.jpg.jpg"), "stale working copy");
    EXPECT_NE(twoAtOnce.folderAfter.at("c.jpg"), "old result");
    // The size limit held for the noisy photos.
    EXPECT_LE(twoAtOnce.folderAfter.at("a.jpg").size(), 8000u);
    EXPECT_LE(twoAtOnce.folderAfter.at("h.jpg").size(), 8000u);
}

TEST_F(DeskCompressTwoAtOnce, TheNextPictureIsUnderWayWhileTheProgressMoves) {
    // When entry 0 is reported done, entry 1 has started beside it, unless
    // one picture at a time was asked for or the process may use one core.
    const std::vector<std::string> job = {dir / "in/a.JPG", dir / "in/h.jpeg", dir / "in/b.png"};
    const struct {
        const char* name;
        int atOnce;  // 0: as many as the usable cores allow, pinned to one core
        bool underWay;
    } cases[] = {{"one at a time", 1, false}, {"two at once", 2, true}, {"pinned to one core", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pics = Pics(std::string("pics-") + std::to_string(c.atOnce));
        RecordingProgress progress;
        std::vector<bool> seen;
        progress.onValue = [&](int) { seen.push_back(HasResultInTheWorks(pics)); };
        CompressionSettings settings{300, 0, 60, false, 8, pics};
        CompressionOutcome outcome;
        if (c.atOnce > 0) {
            outcome = CompressALlPic(job, settings, &progress, c.atOnce);
        } else {
            cpu_set_t all, one;
            ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
            CPU_ZERO(&one);
            int first = 0;
            while (!CPU_ISSET(first, &all)) ++first;
            CPU_SET(first, &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            outcome = CompressALlPic(job, settings, &progress);
            ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        }
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(progress.values, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(seen, (std::vector<bool>{c.underWay, c.underWay, false}));
        EXPECT_FALSE(HasResultInTheWorks(pics));
    }
}

TEST_F(DeskCompressTwoAtOnce, ASlowPictureDoesNotHoldTheOtherCoreUp) {
    // While the large first picture is worked on, the small ones after it go
    // through the other core and wait, done, to be put in place in order.
    testing::WriteJpeg(dir / "in/large.jpg", testing::NoisyPicture(1800, 1400, 13), 95);
    std::vector<std::string> job = {dir / "in/large.jpg"};
    for (int i = 0; i < 5; ++i) {
        const std::string small = dir / ("in/small" + std::to_string(i) + ".png");
        fs::copy_file(Fixture("kit/png_rgb.png"), small);
        job.push_back(small);
    }
    const std::string pics = Pics("slow");
    size_t doneAtFirstStep = 0;
    RecordingProgress progress;
    progress.onValue = [&](int value) {
        if (value != 1) return;
        for (const auto& entry : fs::directory_iterator(pics)) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.' && name.find(".partial-") != std::string::npos && entry.file_size() > 0)
                ++doneAtFirstStep;
        }
    };
    CompressionSettings settings{0, 0, 95, false, 20, pics};
    const CompressionOutcome outcome = CompressALlPic(job, settings, &progress, 2);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(progress.values, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_GE(doneAtFirstStep, 2u);
    EXPECT_FALSE(HasResultInTheWorks(pics));
}

TEST_F(DeskCompressTwoAtOnce, AFailureStopsTheRunAndTheEntryAfterItLeavesNothing) {
    // Entry 1 cannot be decoded. Entry 0 is done; entry 2, already started
    // beside entry 1 when two run at once, leaves no file, and the old file
    // of entry 2's result name stays as it was. Entry 1's old result is gone
    // (its run began), as in the serial run.
    const std::vector<std::string> job = {dir / "in/a.JPG", dir / "in/broken.jpg", dir / "in/h.jpeg"};
    std::string error;
    for (int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        const std::string pics = Pics("fail" + std::to_string(atOnce));
        std::ofstream(pics + "/h.jpg") << "the user's own h";
        std::ofstream(pics + "/broken.jpg") << "an old broken result";
        RunRecord run;
        Run(job, pics, atOnce, run);
        EXPECT_FALSE(run.outcome.ok);
        EXPECT_FALSE(run.outcome.error.empty());
        if (atOnce == 1) error = run.outcome.error;
        EXPECT_EQ(run.outcome.error, error);
        EXPECT_EQ(run.resultNames, (std::vector<std::string>{"a.jpg"}));
        EXPECT_EQ(run.progress.values, (std::vector<int>{1}));
        std::vector<std::string> names;
        for (const auto& [name, bytes] : run.folderAfter) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg.jpg", "c.jpg", "h.jpg"}));
        EXPECT_EQ(run.folderAfter["h.jpg"], "the user's own h");
    }
    // The first entry failing throws away the second the same way, also when
    // that one fails too.
    for (int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        const std::string pics = Pics("first" + std::to_string(atOnce));
        RunRecord run;
        Run({dir / "in/broken.jpg", dir / "in/broken2.jpg"}, pics, atOnce, run);
        EXPECT_FALSE(run.outcome.ok);
        EXPECT_TRUE(run.resultNames.empty());
        EXPECT_TRUE(run.progress.values.empty());
        EXPECT_EQ(run.folderAfter.size(), 2u);  // b.jpg.jpg and c.jpg, as they were
        EXPECT_EQ(run.folderAfter["c.jpg"], "old result");
    }
}

TEST_F(DeskCompressTwoAtOnce, AResultNeverReplacesAnotherEntrysSource) {
    // b.png's result would be pics/b.jpg, which is the next entry's source.
    for (int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        const std::string pics = dir / ("own" + std::to_string(atOnce));
        fs::create_directories(pics);
        fs::copy_file(dir / "in/b.png", pics + "/b.png");
        testing::WriteJpeg(pics + "/b.jpg", testing::SmoothPicture(320, 200));
        const std::string before = ReadBytes(pics + "/b.jpg");
        CompressionSettings settings{0, 0, 75, false, 0, pics};
        auto outcome = CompressALlPic({pics + "/b.png", pics + "/b.jpg"}, settings, nullptr, atOnce);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.results, (std::vector<std::string>{pics + "/b_2.jpg", pics + "/b_3.jpg"}));
        EXPECT_EQ(ReadBytes(pics + "/b.jpg"), before);
        EXPECT_EQ(testing::ReadJpegFacts(pics + "/b_3.jpg").width, 320);
        EXPECT_NE(testing::ReadJpegFacts(pics + "/b_2.jpg").width, 320);
    }
}

TEST_F(DeskCompressTwoAtOnce, APictureFolderThatCannotBeMadeGivesNoResultsAndNoError) {
    // The folder would lie under a plain file, so no working copy can be put
    // there: every entry goes by without a result or an error, its result
    // name listed, and the PDF build is the step that fails on them.
    std::ofstream(dir / "blocker") << "a file, not a folder";
    const std::string pics = dir / "blocker/pics";
    for (int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        RecordingProgress progress;
        CompressionSettings settings{300, 0, 60, false, 8, pics};
        const CompressionOutcome outcome =
            CompressALlPic({dir / "in/a.JPG", dir / "in/b.png"}, settings, &progress, atOnce);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.results, (std::vector<std::string>{pics + "/a.jpg", pics + "/b.jpg"}));
        EXPECT_EQ(progress.values, (std::vector<int>{1, 2}));
        EXPECT_FALSE(fs::exists(pics));
    }
}

}  // namespace
}  // namespace picdesk
