/*
 * Tests whole-file reading and writing and quiet removal inside a fresh mkdtemp folder under /tmp,
 * which each test deletes at the end. The read and write result codes are expected to tell apart a
 * failed open, an oversized file and a failed write.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "folio/files.hpp"

using namespace folio::files;

TEST(Files, WholeFileReadAndQuietRemove) {
    char pattern[] = "/tmp/files-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, path = folder + "/f";
    {
        UniqueFile out = Open(path, "wb");
        ASSERT_TRUE(out);
        // Writes five bytes, including an embedded NUL, so that both reads must keep binary
        // content and exact length. The inner scope ends the UniqueFile before anything is read.
        std::fwrite("abc\0d", 1, 5, out.get());
    }
    // The vector is pre-filled with seven bytes to show that the read replaces its content instead
    // of appending to it.
    std::vector<uint8_t> bytes{9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ReadWholeFile(path, bytes), ReadResult::kRead);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0, 'd'}));
    std::string text;
    EXPECT_EQ(ReadWholeFile(path, text), ReadResult::kRead);
    EXPECT_EQ(text, std::string("abc\0d", 5));
    // A limit of 4 bytes against the 5-byte file gives kTooLarge.
    EXPECT_EQ(ReadWholeFile(path, bytes, 4), ReadResult::kTooLarge);
    EXPECT_EQ(ReadWholeFile(folder + "/missing", bytes), ReadResult::kCannotOpen);

    RemoveQuietly(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    RemoveQuietly(path);  // already gone: nothing happens
    std::filesystem::remove(folder);
}

TEST(Files, WholeFileWriteReplacesAndTellsWhyItFailed) {
    char pattern[] = "/tmp/files-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, path = folder + "/f";
    EXPECT_TRUE(WriteWholeFile(path, std::string("a longer first text")));
    // The second text is shorter, so the file must shrink to exactly these 4 bytes, with no tail
    // left from the first text.
    EXPECT_TRUE(WriteWholeFile(path, std::string("ab\0c", 4)));  // truncated, bytes as given
    std::string text;
    ASSERT_EQ(ReadWholeFile(path, text), ReadResult::kRead);
    EXPECT_EQ(text, std::string("ab\0c", 4));
    EXPECT_EQ(WriteWholeFile(folder + "/no/such/folder", "x", 1), WriteResult::kCannotCreate);
    // /dev/full takes the open but no byte: a full disk.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WriteWholeFile("/dev/full", "x", 1), WriteResult::kCannotWrite);
    }
    std::filesystem::remove_all(folder);
}
