// The pixmill tool: info, convert, resample; failures exit non-zero with the
// library's last-error text on stderr.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace pixmill::test {
namespace {

const std::string kSource = std::string(FOLIO_FIXTURES) + "/pixmill/source.ppm";

// The status is whatever RunShell reports for the command; the tests below expect 0, 1 or 2 from
// it.
struct Outcome {
    int status;
    std::string out, err;
};
// Runs the tool through the shell with stdout and stderr sent to files in a scratch folder, then
// reads both back. Arguments are pasted in as they are, so callers wrap each path in single quotes
// themselves.
Outcome Pixmill(const std::string& arguments) {
    ScratchFolder folder;
    std::string command = std::string(PIXMILL_CLI) + " " + arguments + " >'" + folder.Path("out") + "' 2>'" +
                          folder.Path("err") + "'";
    int status = RunShell(command);
    auto out = ReadFile(folder.Path("out")), err = ReadFile(folder.Path("err"));
    return Outcome{status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

TEST(PixmillTool, InfoDescribesTheFile) {
    Outcome o = Pixmill("info '" + kSource + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    // The source fixture is a 13 × 7, 24-bit picture, so info must report those numbers along with
    // type 15.
    EXPECT_NE(o.out.find("type 15\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("width 13\nheight 7\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("bits 24"), std::string::npos) << o.out;
}

TEST(PixmillTool, ConvertAndResampleWriteFilesOtherToolsRead) {
    ScratchFolder folder;
    Outcome converted = Pixmill("convert '" + kSource + "' '" + folder.Path("page.bmp") + "' --type 1");
    EXPECT_EQ(converted.status, 0) << converted.err;
    // identify may name the written file BMP or BMP3, so the grep pattern accepts either, followed
    // by 13x7.
    EXPECT_EQ(
        RunShell("identify -format '%m %wx%h' '" + folder.Path("page.bmp") + "' | grep -qE '^BMP3? 13x7$'"),
        0);

    Outcome jpeg =
        Pixmill("convert '" + kSource + "' '" + folder.Path("page.jpg") + "' --type 3 --quality 60");
    EXPECT_EQ(jpeg.status, 0) << jpeg.err;
    EXPECT_EQ(RunShell("djpeg '" + folder.Path("page.jpg") + "' >/dev/null"), 0);

    // The same output path is written twice, with and without --fast, and each run is checked for
    // 6x3.
    for (const char* mode : {"", "--fast"}) {
        Outcome resampled =
            Pixmill("resample '" + kSource + "' '" + folder.Path("small.ppm") + "' 6 3 " + mode);
        EXPECT_EQ(resampled.status, 0) << resampled.err;
        EXPECT_EQ(RunShell("identify -format '%wx%h' '" + folder.Path("small.ppm") + "' | grep -qx '6x3'"),
                  0);
    }
}

TEST(PixmillTool, FailuresExitNonZeroWithTheLastErrorText) {
    ScratchFolder folder;
    struct Case {
        std::string arguments;
        int status;
        const char* text;
    };
    // Status 1 means the library failed and its last-error text was printed; status 2 means the
    // arguments were wrong. The double space in the C1009 text is matched exactly.
    const Case cases[] = {
        {"convert '" + kSource + "' '" + folder.Path("x.wmf") + "' --type 10", 1,
         "error C1002: not support this image format"},
        {"resample '" + kSource + "' '" + folder.Path("x.ppm") + "' 0 3", 1,
         "error C1009:  resample range is zero"},
        {"info /nonexistent/page.jpg", 1, "No such file or directory"},
        {"resample '" + kSource + "' out.ppm wide 3", 2, "usage: pixmill resample"},
        {"convert '" + kSource + "' out.ppm", 2, "usage: pixmill convert"},
        {"shrink", 2, "unknown subcommand"},
    };
    for (const auto& c : cases) {
        Outcome o = Pixmill(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments;
        // Only a substring is required, so other text around the error message still passes.
        EXPECT_NE(o.err.find(c.text), std::string::npos) << c.arguments << ": " << o.err;
    }
}

}  // namespace
}  // namespace pixmill::test
