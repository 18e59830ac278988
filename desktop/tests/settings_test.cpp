/*
 * Tests of the INI settings file: creating it with defaults, leaving an existing one untouched,
 * saving and loading every field, and falling back to defaults for values that cannot be read.
 * Each test works in its own ScratchFolder, so no test sees another's Config.ini.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

// Reads the whole file as bytes; a missing file yields an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The expected text pins both the key order and the section order, so reordering the writer breaks
// this test; both path keys take the same DefaultFolder value.
TEST(DeskSettings, FirstStartWritesTheElevenDefaultsInOrder) {
    testing::ScratchFolder dir;
    const std::string path = dir / "Config.ini";
    ASSERT_TRUE(EnsureConfig(path));
    const std::string home = DefaultFolder();
    EXPECT_EQ(ReadText(path),
              "[PIC]\nWidth=0\nHeight=0\nQuality=0\nGray=1\nPicPath=" + home +
                  "\nMaxSize=100\n[PDF]\nLeft=10\nTop=10\nPad=10\nPdfFileName=文件\nPdfFilePath=" + home +
                  "\n");
    auto loaded = LoadSettings(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->quality, 0);
    EXPECT_TRUE(loaded->gray);
    EXPECT_EQ(loaded->pdfFileName, "文件");
    EXPECT_TRUE(std::filesystem::path(home).is_absolute());
    EXPECT_EQ(std::filesystem::path(home).filename(), "tmp");
}

// Only the missing file case writes; keys absent from an existing file are filled in when loading,
// not written back.
TEST(DeskSettings, EnsureConfigLeavesAnExistingFileAlone) {
    testing::ScratchFolder dir;
    const std::string path = dir / "Config.ini";
    std::ofstream(path) << "[PIC]\nWidth=640\n";
    ASSERT_TRUE(EnsureConfig(path));
    EXPECT_EQ(ReadText(path), "[PIC]\nWidth=640\n");
    EXPECT_EQ(LoadSettings(path)->picWidth, 640);
    EXPECT_EQ(LoadSettings(path)->maxSize, 100);  // missing keys take their defaults
}

// Covers negatives, zero, non-ASCII letters and inner blanks in paths, which must all come back
// unchanged.
TEST(DeskSettings, SaveAndLoadRoundTrip) {
    testing::ScratchFolder dir;
    const std::string path = dir / "Config.ini";
    ASSERT_TRUE(EnsureConfig(path));
    Settings s;
    s.picWidth = 1600;
    s.picHeight = -1;
    s.quality = 55;
    s.gray = false;
    s.picPath = "/srv/图片 folder";
    s.maxSize = 0;
    s.pdfLeft = 0;
    s.pdfTop = -5;
    s.pdfGap = 3;
    s.pdfFileName = " 申报 材料 ";
    s.pdfFilePath = "/srv/pdf";
    ASSERT_TRUE(SaveSettings(path, s));
    auto loaded = LoadSettings(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->picWidth, 1600);
    EXPECT_EQ(loaded->picHeight, -1);
    EXPECT_EQ(loaded->quality, 55);
    EXPECT_FALSE(loaded->gray);
    EXPECT_EQ(loaded->picPath, "/srv/图片 folder");
    EXPECT_EQ(loaded->maxSize, 0);
    EXPECT_EQ(loaded->pdfTop, -5);
    EXPECT_EQ(loaded->pdfGap, 3);
    EXPECT_EQ(loaded->pdfFilePath, "/srv/pdf");
    // Blanks around a value are not kept by the INI layer; the name itself is.
    EXPECT_EQ(loaded->pdfFileName, "申报 材料");
}

// SaveSettings does not create the file, and EnsureConfig fails rather than creating a missing
// parent folder.
TEST(DeskSettings, NothingIsSavedOrLoadedWithoutTheFile) {
    testing::ScratchFolder dir;
    const std::string path = dir / "Config.ini";
    EXPECT_FALSE(LoadSettings(path));
    EXPECT_FALSE(SaveSettings(path, Settings{}));
    EXPECT_FALSE(testing::Exists(path));
    EXPECT_FALSE(EnsureConfig(dir / "missing-folder/Config.ini"));
}

// Quality 250 falls back to 0 and a Top beyond the int range to 10, while Left -3 and a
// blank-padded MaxSize are kept.
TEST(DeskSettings, UnreadableValuesTakeTheirDefaults) {
    testing::ScratchFolder dir;
    const std::string path = dir / "Config.ini";
    std::ofstream(path) << "[pic]\nwidth=12abc\nHeight=\nQuality=250\nGray=yes\nMaxSize= 7 \n"
                           "[PDF]\nLeft=-3\nTop=9999999999\n";
    auto s = LoadSettings(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->picWidth, 0);
    EXPECT_EQ(s->picHeight, 0);
    EXPECT_EQ(s->quality, 0);
    EXPECT_TRUE(s->gray);
    EXPECT_EQ(s->maxSize, 7);
    EXPECT_EQ(s->pdfLeft, -3);
    EXPECT_EQ(s->pdfTop, 10);
}

// The old folder is restored before checking, so the process does not sit in the folder the
// ScratchFolder destructor removes.
TEST(DeskSettings, ConfigFileIsTakenFromTheCurrentFolder) {
    testing::ScratchFolder dir;
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string path = ConfigPathInCurrentFolder();
    std::filesystem::current_path(old);
    EXPECT_EQ(path, dir / "Config.ini");
}

// Decimals round to the nearest whole number with halves to even (2.5 gives 2, 3.5 gives 4),
// exponents are accepted, and hex, infinity and values past int give no number.
TEST(DeskSettings, WholeNumberFields) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"800", 800},
        {"-5", -5},
        {" 12 ", 12},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1-2", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"2.5", 2},
        {"3.5", 4},
        {"1e3", 1000},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << "text: '" << c.text << "'";
}

}  // namespace
}  // namespace picdesk
