/*
 * Tests the INI profile functions on in-memory text and on files: case-insensitive lookup,
 * trimming, comments, quoted values, the default buffer limit, and writes that change only their
 * own line while keeping the file's CR LF line ends. The IniFile fixture gives each test its own
 * temp file and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "folio/ini.hpp"
#include "folio/paths.hpp"

using namespace folio::ini;

namespace {

// Hand-written: blanks around '=', comments, an empty section, quotes, CR LF.
const std::string kHandWritten =
    "; site settings\r\n"
    "[Empty]\r\n"
    "\r\n"
    "[ConfigInfo]\r\n"
    "  UrlLink = http://host/folio  \r\n"
    "ImagePath=/srv/images\r\n"
    "# another comment\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Count = 42abc\r\n"
    "[Other]\r\n"
    "UrlLink=elsewhere\r\n";

// Reads in binary mode so that CR LF line ends survive into the comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IniFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own new empty file, named "ini" + six random characters + ".ini", in
        // the user temp folder.
        path_ = *folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "ini", ".ini");
    }
    void TearDown() override { std::remove(path_.c_str()); }
    // Writes in binary mode so that the CR LF line ends stay exactly as given.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string path_;
};

}  // namespace

TEST(IniRead, TableOfLookups) {
    struct Case {
        const char *section, *key, *fallback, *expected;
    } cases[] = {
        {"ConfigInfo", "UrlLink", "", "http://host/folio"},
        {"configinfo", "URLLINK", "", "http://host/folio"},  // case does not matter
        {"ConfigInfo", "ImagePath", "", "/srv/images"},
        {"ConfigInfo", "Quoted", "", "  padded  "},
        {"ConfigInfo", "Missing", "dflt", "dflt"},
        {"ConfigInfo", "# another comment", "x", "x"},  // comments are not keys
        {"Empty", "UrlLink", "none", "none"},
        {"Other", "UrlLink", "", "elsewhere"},
        {"Nowhere", "UrlLink", "", ""},
    };
    // Keys and values lose surrounding blanks, and quoted values lose their quotes but keep their
    // inner blanks. Lines starting with ";" or "#" are never keys, and a missing section or key
    // gives the fallback.
    for (const Case& c : cases)
        EXPECT_EQ(GetProfileStringFromText(kHandWritten, c.section, c.key, c.fallback), c.expected)
            << c.section << "/" << c.key;
}

TEST(IniRead, BufferLimitIs259Characters) {
    std::string longValue(400, 'x');
    std::string text = "[s]\nk=" + longValue + "\n";
    // The default behaves like a 260-character buffer with a terminator, giving 259 characters; a
    // size of 10 gives 9, and a size of 0 gives nothing.
    EXPECT_EQ(GetProfileStringFromText(text, "s", "k", "").size(), 259u);
    EXPECT_EQ(GetProfileStringFromText(text, "s", "k", "", 10), std::string(9, 'x'));
    EXPECT_EQ(GetProfileStringFromText(text, "s", "k", "", 0), "");
}

TEST_F(IniFile, MissingFileGivesDefaultsAndIsCreatedOnWrite) {
    std::remove(path_.c_str());
    EXPECT_EQ(GetProfileString("ConfigInfo", "UrlLink", "dflt", path_), "dflt");
    EXPECT_EQ(GetProfileInt("ConfigInfo", "Width", 7, path_), 7);
    ASSERT_TRUE(WriteProfileString("ConfigInfo", "UrlLink", "http://a", path_));
    // A missing file is created holding just the section and the key, with LF line ends.
    EXPECT_EQ(ReadAll(path_), "[ConfigInfo]\nUrlLink=http://a\n");
}

TEST_F(IniFile, WriteChangesOnlyItsLine) {
    Put(kHandWritten);
    ASSERT_TRUE(WriteProfileString("configinfo", "urllink", "http://new", path_));
    std::string expected = kHandWritten;
    // The rewritten line loses its blanks and takes the key as spelled in the call; every other
    // line stays byte for byte. GetProfileInt reads the leading digits of "42abc" as 42.
    expected.replace(expected.find("  UrlLink = http://host/folio  "), 31, "urllink=http://new");
    EXPECT_EQ(ReadAll(path_), expected);
    EXPECT_EQ(GetProfileInt("ConfigInfo", "Count", 0, path_), 42);
}

TEST_F(IniFile, NewKeyGoesToTheEndOfItsSectionWithTheFilesLineEnds) {
    Put(kHandWritten);
    ASSERT_TRUE(WriteProfileString("Empty", "Added", "1", path_));
    ASSERT_TRUE(WriteProfileString("Fresh", "Key", "v", path_));
    std::string expected = kHandWritten;
    // A new key is placed right after the last line of its section, and a new section is appended
    // at the end, both using the file's CR LF.
    expected.replace(expected.find("[Empty]\r\n"), 9, "[Empty]\r\nAdded=1\r\n");
    expected += "[Fresh]\r\nKey=v\r\n";
    EXPECT_EQ(ReadAll(path_), expected);
}

TEST_F(IniFile, LastLineWithoutLineEnd) {
    Put("[a]\nx=1");
    ASSERT_TRUE(WriteProfileString("a", "y", "2", path_));
    // When the last line has no line end, the added line is joined with "\n" and the file still
    // ends without one; a later change to that key keeps this shape.
    EXPECT_EQ(ReadAll(path_), "[a]\nx=1\ny=2");
    ASSERT_TRUE(WriteProfileString("a", "y", "3", path_));
    EXPECT_EQ(ReadAll(path_), "[a]\nx=1\ny=3");
}

TEST_F(IniFile, UnwritableFolderFails) {
    // A write into a folder that does not exist returns false.
    EXPECT_FALSE(WriteProfileString("a", "b", "c", "/nonexistent-folder/config.ini"));
}
