/*
 * Tests the exported file functions end to end against files in a temporary folder: sizes and the
 * count byte of the last block, round trips over lengths around block edges, pass words and the
 * default one, short input when deciphering, result codes, read and write failures, and the
 * command-line tool's exit statuses.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "block_transform.hpp"
#include "folio/paths.hpp"
#include "picseal.h"

namespace fs = std::filesystem;

namespace {

class CipherFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep each test's folder apart; TearDown removes it with
        // all its files.
        dir_ = fs::temp_directory_path() / ("picseal-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The same seed always gives the same bytes, so a failure can be repeated.
    static std::string RandomBytes(size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        return s;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(CipherFiles, EncipheredSizesAndCountByte) {
    struct Case {
        size_t plain, enciphered;
        int count;
    } cases[] = {{0, 256, 0}, {1, 256, 1}, {255, 256, 255}, {256, 512, 0}, {300, 512, 44}, {1000, 1024, 232}};
    const picseal::Key zero(picseal::Table{});
    for (const Case& c : cases) {
        Write("plain", RandomBytes(c.plain, 1));
        ASSERT_EQ(fnPicseal(Path("plain").c_str(), Path("sealed").c_str()), 0);
        std::string sealed = Read("sealed");
        ASSERT_EQ(sealed.size(), c.enciphered) << c.plain;
        picseal::Block last;
        std::copy(sealed.end() - 256, sealed.end(), last.begin());
        picseal::DecipherBlock(last, zero);
        EXPECT_EQ(last[255], c.count) << c.plain;
        // The bytes between the final block's data and its count byte must be zero.
        for (size_t i = c.plain % 256; i < 255; ++i) ASSERT_EQ(last[i], 0) << "padding at " << i;
    }
}

TEST_F(CipherFiles, RoundTripEveryLengthWithTheInitialTable) {
    // Lengths just below, at and past each block edge, and one of many blocks.
    for (size_t n : {0, 1, 255, 256, 257, 511, 512, 513, 70000}) {
        std::string plain = RandomBytes(n, static_cast<unsigned>(n));
        Write("plain", plain);
        ASSERT_EQ(fnPicseal(Path("plain").c_str(), Path("sealed").c_str()), 0);
        ASSERT_EQ(fnImageDecrypt(Path("sealed").c_str(), Path("back").c_str()), 0);
        ASSERT_EQ(Read("back"), plain) << n;
    }
}

TEST_F(CipherFiles, RoundTripWithAPassWordAndTheDefault) {
    std::string plain = RandomBytes(5000, 3);
    Write("plain", plain);
    ASSERT_EQ(fnSetPassWD("secret"), 1);
    ASSERT_EQ(fnPicseal(Path("plain").c_str(), Path("a").c_str()), 0);
    ASSERT_EQ(fnImageDecrypt(Path("a").c_str(), Path("back").c_str()), 0);
    EXPECT_EQ(Read("back"), plain);

    // The empty pass word means the default one.
    fnSetPassWD("");
    ASSERT_EQ(fnPicseal(Path("plain").c_str(), Path("b").c_str()), 0);
    fnSetPassWD(FOLIO_DEFAULT_PASSWORD);
    ASSERT_EQ(fnPicseal(Path("plain").c_str(), Path("c").c_str()), 0);
    EXPECT_EQ(Read("b"), Read("c"));
    EXPECT_NE(Read("a"), Read("b"));
}

TEST_F(CipherFiles, ShortAndTrailingInputWhenDeciphering) {
    Write("short", RandomBytes(100, 4));
    // 100 bytes come back short with end of input on the first read, so no block is written, but
    // the target has already been created, empty.
    EXPECT_EQ(fnImageDecrypt(Path("short").c_str(), Path("out").c_str()), 0);
    EXPECT_TRUE(fs::exists(Path("out")));
    EXPECT_EQ(fs::file_size(Path("out")), 0u);

    // 300 bytes: the first block is the last whole one; the 44 behind it are ignored.
    std::string source = RandomBytes(300, 5);
    Write("odd", source);
    ASSERT_EQ(fnImageDecrypt(Path("odd").c_str(), Path("out").c_str()), 0);
    picseal::Block first;
    std::copy(source.begin(), source.begin() + 256, first.begin());
    picseal::DecipherBlock(first, picseal::Key(picseal::Table{}));
    // The deciphered block's last byte gives how many of its bytes are written.
    EXPECT_EQ(Read("out"), std::string(first.begin(), first.begin() + first[255]));
}

TEST_F(CipherFiles, ResultCodes) {
    Write("plain", "abc");
    Write("keep", "untouched");
    for (auto fn : {fnPicseal, fnImageDecrypt}) {
        // The same-path check runs before anything is opened, so the file keeps its content.
        EXPECT_EQ(fn(Path("keep").c_str(), Path("keep").c_str()), PICSEAL_SAME_PATH);
        EXPECT_EQ(Read("keep"), "untouched");
        EXPECT_EQ(fn(Path("missing").c_str(), Path("out").c_str()), PICSEAL_SOURCE_OPEN);
        // The source fails before the target is created, so no target file is left behind.
        EXPECT_FALSE(fs::exists(Path("out")));
        // The target cannot be created inside a folder that does not exist.
        EXPECT_EQ(fn(Path("plain").c_str(), Path("no/such/folder/out").c_str()), PICSEAL_TARGET_CREATE);
        EXPECT_EQ(fn(Path("plain").c_str(), Path("plain").c_str()), PICSEAL_SAME_PATH);
    }
}

TEST_F(CipherFiles, ReadErrorWhenDecipheringAFolder) {
    // A folder opens for reading but every read fails without reaching the end.
    fs::create_directories(Path("folder"));
    // Deciphering fails because the first read is short without end of input; enciphering fails
    // because failed() is set.
    EXPECT_EQ(fnImageDecrypt(Path("folder").c_str(), Path("out").c_str()), PICSEAL_READ);
    EXPECT_EQ(fnPicseal(Path("folder").c_str(), Path("out2").c_str()), PICSEAL_READ);
}

TEST_F(CipherFiles, WriteFailureIsNotReportedAsSuccess) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Write("plain", RandomBytes(4 << 20, 6));
    // Four MiB exceed the 1 MiB output buffer, so writes fail during the run; the failure surfaces
    // only from Close, as PICSEAL_CLOSE.
    EXPECT_EQ(fnPicseal(Path("plain").c_str(), "/dev/full"), PICSEAL_CLOSE);
}

TEST_F(CipherFiles, CommandLineExitCodesAndMessages) {
    Write("plain", "some page bytes");
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"encrypt " + Path("plain") + " " + Path("sealed"), 0},
        {"decrypt " + Path("sealed") + " " + Path("back"), 0},
        {"encrypt " + Path("missing") + " " + Path("x"), 102},
        {"decrypt " + Path("plain") + " " + Path("plain"), 101},
        {"encrypt " + Path("plain") + " " + Path("p1") + " --password lanternux", 0},
        {"frobnicate a b", 2},
    };
    for (const Case& c : cases) {
        // stderr goes to a file so the test can check that every failing run printed a message.
        std::string cmd = std::string(PICSEAL_CLI) + " " + c.args + " 2>" + Path("err");
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // A library code becomes its negation, so -102 exits with 102 and -101 with 101; usage
        // errors exit with 2.
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        if (c.status != 0) {
            EXPECT_FALSE(Read("err").empty()) << c.args;
        }
    }
    EXPECT_EQ(Read("back"), "some page bytes");
    // A pass word changes the table, so the output differs from the one sealed without it.
    EXPECT_NE(Read("p1"), Read("sealed"));
}
