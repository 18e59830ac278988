// The download list text, items, folders and the download root setting.
#include <gtest/gtest.h>

#include <filesystem>

#include "download/config.hpp"
#include "download/download_list.hpp"
#include "download/folders.hpp"
#include "fakes.hpp"

namespace folio::download {
namespace {
namespace fs = std::filesystem;
using viewer::testing::Exists;
using viewer::testing::ReadFile;
using viewer::testing::TempFolder;
using viewer::testing::WriteFile;

TEST(DownloadList, ItemsOfATextAsWritten) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"2009~~A01~~4711~~~~2009~~A01~~4712~~~~", {"2009~~A01~~4711", "2009~~A01~~4712"}},
        // The first search starts at index 4: a short first item runs on to the next separator.
        {"ab~~~~cd~~~~", {"ab~~~~cd"}},
        {"4711~~~~", {"4711"}},
        {"4711~~~~tail", {"4711"}},  // text behind the last separator is no item
        {"4711", {}},
        {"471", {}},
        {"", {}},
        // Later items may be empty.
        {"4711~~~~~~~~4712~~~~", {"4711", "", "4712"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list;
        AppendDownloadItems(c.text, list);
        EXPECT_EQ(list, c.items) << c.text;
    }
}

TEST(DownloadList, ASecondTextIsAppended) {
    std::vector<std::string> list;
    AppendDownloadItems("1001~~~~1002~~~~", list);
    AppendDownloadItems("1003~~~~", list);
    EXPECT_EQ(list, (std::vector<std::string>{"1001", "1002", "1003"}));
}

TEST(DownloadList, FolderPathAndImageNumberOfAnItem) {
    struct Case {
        const char* item;
        const char* folder;
        const char* number;
    };
    const Case cases[] = {
        {"2009~~A01~~4711", "2009/A01", "4711"},
        {"4711", "", "4711"},
        {"12_34", "", "12_34"},      // kept whole: no "_" split
        {"ab~~~~cd", "ab/", "cd"},   // two separators in a row
        {"X~~~4711", "X", "~4711"},  // "~~" taken from the left
        {"2009\\A01~~4711", "2009/A01", "4711"},
        {"..~~..~~4711", "__/__", "4711"},  // no way out of the root
        {".~~a~~", "_/a", ""},
    };
    for (const Case& c : cases) {
        DownloadItem item = SplitDownloadItem(c.item);
        EXPECT_EQ(item.folderPath, c.folder) << c.item;
        EXPECT_EQ(item.imageNumber, c.number) << c.item;
    }
}

TEST(DocumentFolders, LevelsCreatedBelowTheRoot) {
    TempFolder root;
    const std::string folder = MakeDocumentFolder(root.path() + "/", "2009/A01");
    EXPECT_EQ(folder, root / "2009/A01");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(DownloadPathOf(folder), root / "2009");
    EXPECT_EQ(LastFolderName(folder), "A01");

    // No folder part: the root itself, without its final "/".
    EXPECT_EQ(MakeDocumentFolder(root.path() + "/", ""), root.path());
    // A root without the final "/" runs on into the folder name.
    EXPECT_EQ(MakeDocumentFolder(root / "Down", "X"), root / "DownX");
    EXPECT_TRUE(fs::is_directory(root / "DownX"));
}

TEST(DocumentFolders, CreationStopsAtAnEmptyPartAndNeverMakesTheFirst) {
    TempFolder root;
    CreateMissingFolders(root / "a//b/");
    EXPECT_TRUE(fs::is_directory(root / "a"));
    EXPECT_FALSE(Exists(root / "b"));
    EXPECT_FALSE(Exists(root / "a/b"));

    CreateMissingFolders(root / "c/d");  // a last part without "/" is not created
    EXPECT_TRUE(fs::is_directory(root / "c"));
    EXPECT_FALSE(Exists(root / "c/d"));

    // A relative path: its first part stands where the drive would and is not made.
    fs::path here = fs::current_path();
    fs::current_path(root.path());
    CreateMissingFolders("first/second/");
    fs::current_path(here);
    EXPECT_FALSE(Exists(root / "first"));

    WriteFile(root / "file", "x");  // a file in the way: nothing made, nothing thrown
    CreateMissingFolders(root / "file/e/");
    EXPECT_EQ(ReadFile(root / "file"), "x");
}

TEST(ImageRootSetting, DefaultReadWrite) {
    TempFolder module;
    const std::string config = module / "config.ini";
    const std::string home = DefaultImageRoot();
    EXPECT_EQ(home.back(), '/');
    EXPECT_EQ(ReadImageRoot(config), home);
    EXPECT_FALSE(Exists(config));  // reading writes nothing

    ASSERT_TRUE(WriteImageRoot(config, "/srv/records"));  // stored unchanged, no "/" added
    EXPECT_EQ(ReadImageRoot(config), "/srv/records");
    EXPECT_NE(ReadFile(config).find("[ConfigInfo]"), std::string::npos);
    EXPECT_NE(ReadFile(config).find("ImagePath=/srv/records"), std::string::npos);
    ASSERT_TRUE(WriteImageRoot(config, ""));
    EXPECT_EQ(ReadImageRoot(config), "");
}

}  // namespace
}  // namespace folio::download
