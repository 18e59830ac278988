// Reading the image server's answer: items, page records, file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fakes.hpp"
#include "viewer/answer.hpp"

namespace folio::viewer {
namespace {
using testing::Exists;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Deleter for File; unique_ptr calls it only for a non-null stream, so a failed fopen in OpenBytes
// needs no close.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every call rewrites the same "answer" path in the folder, then reopens it in binary mode so
// "\r\n" and NUL bytes reach the reader as written.
File OpenBytes(const TempFolder& folder, const std::string& bytes) {
    WriteFile(folder / "answer", bytes);
    return File(std::fopen((folder / "answer").c_str(), "rb"));
}

// Every case reads from offset 0, and the expected offset points just past the "&" that ends the
// item. For example, in "n=2&name=ab.tif&" the first "&" is at index 3, so the count is 2 and the
// offset becomes 4. In "5&", reading starts at the second byte, which is the "&" itself, so the
// count is 0 and the offset becomes 2. A "&" at index 260 is not found, which leaves the offset at
// 0.
TEST(ViewerAnswerItems, CountItem) {
    struct Case {
        std::string bytes;
        int count;
        long offset;
    } cases[] = {
        {"n=2&name=ab.tif&", 2, 4},
        {"5&", 0, 2},  // no "=": the number starts at the second byte
        {"x5&", 5, 3},
        {"n=abc&", 0, 6},                     // not a number
        {"n= -7x&", -7, 7},                   // blanks, a sign, digits up to the first other byte
        {"a=1=9&", 9, 6},                     // the last "=" before the "&"
        {"n=12", 0, 0},                       // no "&": nothing read, offset kept
        {std::string(260, 'x') + "&", 0, 0},  // the "&" lies beyond the window
    };
    TempFolder folder;
    // All cases share one folder, since each OpenBytes overwrites the previous answer; the case's
    // bytes are streamed into a failure so it names the row.
    for (const Case& c : cases) {
        File file = OpenBytes(folder, c.bytes);
        long offset = 0;
        EXPECT_EQ(ReadCountItem(file.get(), offset), c.count) << c.bytes;
        EXPECT_EQ(offset, c.offset) << c.bytes;
    }
}

// Each read starts at the offset the previous read left. The count item ends at 4, the name
// "ab.tif" ends at the "&" at index 15 so the offset becomes 16, and "v=1&" moves it to 20.
TEST(ViewerAnswerItems, TextItemsFollowEachOther) {
    TempFolder folder;
    File file = OpenBytes(folder, "n=2&name=ab.tif&v=1&0|5|");
    long offset = 0;
    EXPECT_EQ(ReadCountItem(file.get(), offset), 2);
    EXPECT_EQ(ReadTextItem(file.get(), offset), "ab.tif");
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(ReadTextItem(file.get(), offset), "1");
    EXPECT_EQ(offset, 20);
    // No "&" left in the window: "" and the offset stays.
    EXPECT_EQ(ReadTextItem(file.get(), offset), "");
    EXPECT_EQ(offset, 20);

    // With no "=", the text item starts at the second byte, the same rule the count item follows.
    File noEquals = OpenBytes(folder, "abc&");
    offset = 0;
    EXPECT_EQ(ReadTextItem(noEquals.get(), offset), "bc");  // from the second byte
    // The explicit length 11 keeps the NUL inside the string; the expected "ab" shows that the
    // value ends at the NUL even though the item runs on to the "&".
    File withNul = OpenBytes(folder, std::string("name=ab\0cd&", 11));
    offset = 0;
    EXPECT_EQ(ReadTextItem(withNul.get(), offset), "ab");
}

// Each case holds the item bytes as they sit in the answer and the UTF-8 value that ReadTextItem
// is expected to return.
TEST(ViewerAnswerItems, TextItemsAreReadAsGbk) {
    struct Case {
        std::string item;  // as the server writes it
        std::string value;
    } cases[] = {
        {"name=\xB5\xDA\xD2\xBB\xD2\xB3.tif&", "第一页.tif"},
        // 0x5C ("\\") as the second byte of a GBK character is no separator.
        {"name=\x81\x5C.jpg&", "\xE4\xB9\x97.jpg"},
        {"name=a\xFF\xFE.jpg&", "a__.jpg"},  // bytes that are no GBK
    };
    TempFolder folder;
    for (const Case& c : cases) {
        File file = OpenBytes(folder, c.item);
        long offset = 0;
        EXPECT_EQ(ReadTextItem(file.get(), offset), c.value);
    }
    // The page files get UTF-8 names.
    File file = OpenBytes(folder, "name=\x81\x5C.jpg&");
    long offset = 0;
    EXPECT_EQ(PageFileName(*DerivePageName(ReadTextItem(file.get(), offset)), 0),
              "\xE4\xB9\x97"
              "000.jpg");
}

// The base is taken from the last part after "/", "\\" or a drive colon, and it ends at the first
// "."; the rest becomes the extension, and "jpg" is used when there is none. So "a.b.tif" gives
// "a" and "b.tif", and a name that ends in a separator, or an empty one, gives no name at all.
TEST(ViewerAnswerItems, PageNames) {
    struct Case {
        std::string item;
        bool valid;
        std::string base, extension, first;
    } cases[] = {
        {"ab.tif", true, "ab", "tif", "ab000.tif"},
        {"scan", true, "scan", "jpg", "scan000.jpg"},
        {"a.b.tif", true, "a", "b.tif", "a000.b.tif"},
        {"../../etc/x.jpg", true, "x", "jpg", "x000.jpg"},
        {"C:\\data\\y.bmp", true, "y", "bmp", "y000.bmp"},
        {"d:z.tif", true, "z", "tif", "z000.tif"},
        {"folder/", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        auto name = DerivePageName(c.item);
        ASSERT_EQ(name.has_value(), c.valid) << c.item;
        if (!name) continue;
        EXPECT_EQ(name->base, c.base);
        EXPECT_EQ(name->extension, c.extension);
        EXPECT_EQ(PageFileName(*name, 0), c.first);
    }
    // The number is padded to three digits but never cut, so page 1000 gives "ab1000.tif".
    EXPECT_EQ(PageFileName({"ab", "tif"}, 1000), "ab1000.tif");
}

// The expectations show that "/" and "\\" become "_", that a part made only of "." or ".." becomes
// as many underscores, and that "..." stays as it is.
TEST(ViewerAnswerItems, SafeFileNamePart) {
    EXPECT_EQ(SafeFileNamePart("4711_1"), "4711_1");
    EXPECT_EQ(SafeFileNamePart("a_b/../../c"), "a_b_.._.._c");
    EXPECT_EQ(SafeFileNamePart("..\\x"), ".._x");
    EXPECT_EQ(SafeFileNamePart(".."), "__");
    EXPECT_EQ(SafeFileNamePart("."), "_");
    EXPECT_EQ(SafeFileNamePart("..."), "...");
}

struct Extraction {
    bool result;
    std::vector<std::string> pages;
};

// The offset is placed just past the head so ExtractPages starts at the first record. The count is
// passed directly, which lets a test announce more pages than the head or the records suggest.
// Page files land in the same folder as the answer.
Extraction Extract(const TempFolder& folder, const std::string& records, int count) {
    const std::string head = "n=" + std::to_string(count) + "&name=ab.tif&v=1&";
    File file = OpenBytes(folder, head + records);
    long offset = static_cast<long>(head.size());
    Extraction e;
    e.result = ExtractPages(file.get(), offset, count, PageName{"ab", "tif"}, folder.path(), e.pages);
    return e;
}

// Each record is "index|size|data" followed by two bytes ("\r\n"), and each one yields a page file
// named from the base, a three-digit number and the extension.
TEST(ViewerExtractPages, WritesOnePageFilePerRecord) {
    TempFolder folder;
    Extraction e = Extract(folder, "0|5|ABCDE\r\n1|3|xyz\r\n", 2);
    EXPECT_TRUE(e.result);
    EXPECT_EQ(e.pages, (std::vector<std::string>{"ab000.tif", "ab001.tif"}));
    EXPECT_EQ(ReadFile(folder / "ab000.tif"), "ABCDE");
    EXPECT_EQ(ReadFile(folder / "ab001.tif"), "xyz");

    // The last record may lack its two trailing bytes.
    TempFolder short_;
    EXPECT_TRUE(Extract(short_, "0|5|ABCDE", 1).result);
    EXPECT_EQ(ReadFile(short_ / "ab000.tif"), "ABCDE");
}

// The empty record writes no file but still uses number 001, so the third record becomes
// ab002.tif.
TEST(ViewerExtractPages, EmptyRecordLeavesAGapInTheNumbering) {
    TempFolder folder;
    // After "1|0|" the next header starts at once (no two bytes are skipped).
    Extraction e = Extract(folder, "0|2|AB\r\n1|0|2|3|xyz\r\n", 3);
    EXPECT_TRUE(e.result);
    EXPECT_EQ(e.pages, (std::vector<std::string>{"ab000.tif", "ab002.tif"}));
    EXPECT_FALSE(Exists(folder / "ab001.tif"));
    EXPECT_EQ(ReadFile(folder / "ab002.tif"), "xyz");
}

// The announced count far exceeds the two records, yet extraction stops with success once the
// answer runs out right after the empty record.
TEST(ViewerExtractPages, HugeCountAfterAnEmptyLastRecordEndsAtTheAnswersEnd) {
    TempFolder folder;
    Extraction e = Extract(folder, "0|2|AB\r\n1|0|", 2000000000);
    EXPECT_TRUE(e.result);
    EXPECT_EQ(e.pages, std::vector<std::string>{"ab000.tif"});
}

// Every case must return false. pagesKept lists the page names that were already recorded before
// the failure; they are not rolled back. A size of 0 fails only for the first record, whereas a
// later empty record is a gap.
TEST(ViewerExtractPages, Failures) {
    struct Case {
        const char* what;
        std::string records;
        int count;
        std::vector<std::string> pagesKept;
    } cases[] = {
        {"first record without bars", std::string(300, 'x') + "|5|ABCDE", 1, {}},
        {"second bar beyond the window", std::string(250, 'x') + "|5" + std::string(20, '9') + "|", 1, {}},
        {"first record of size 0", "0|0|", 1, {}},
        {"data end early", "0|9|ABC", 1, {}},
        // The stale window still holds the last header, whose data are gone.
        {"more records announced than present", "0|2|AB\r\n1|3|xyz\r\n", 3, {"ab000.tif", "ab001.tif"}},
        {"size beyond the answer", "0|2000000000|AB\r\n", 1, {}},
        {"negative size", "0|-5|ABCDE\r\n", 1, {}},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps page files from an earlier case out of the next check.
        TempFolder folder;
        Extraction e = Extract(folder, c.records, c.count);
        EXPECT_FALSE(e.result) << c.what;
        EXPECT_EQ(e.pages, c.pagesKept) << c.what;
    }
}

// The answer is built by hand because the target folder differs from the answer's folder. The
// target does not exist, so the page file cannot be created, the call returns false and no page is
// listed.
TEST(ViewerExtractPages, PageFileThatCannotBeCreatedFailsTheExtraction) {
    TempFolder folder;
    const std::string head = "n=1&name=ab.tif&v=1&";
    WriteFile(folder / "answer", head + "0|2|AB\r\n");
    File file(std::fopen((folder / "answer").c_str(), "rb"));
    long offset = static_cast<long>(head.size());
    std::vector<std::string> pages;
    EXPECT_FALSE(ExtractPages(file.get(), offset, 1, PageName{"ab", "tif"}, folder / "missing", pages));
    EXPECT_TRUE(pages.empty());
}

}  // namespace
}  // namespace folio::viewer
