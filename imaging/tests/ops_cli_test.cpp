// The pixmill subcommands of the picture operations: each writes a file that
// ImageMagick reads at the expected size; failures exit non-zero with the text.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.hpp"

namespace pixmill::test {
namespace {

// Runs the pixmill command-line program through the shell for each picture operation and checks
// its exit status, its standard-error text and the size of the file it writes. Pixmill builds each
// command line and sends standard error to a file that Text reads back, so a failed check can
// print the program's own message. The success test measures every output with identify, compares
// two flips against a converted copy, and requires the histogram to print 256 lines whose columns
// 2 to 4 each sum to 91, the 13 x 7 pixel count. The failure test looks for an expected substring
// in the error file.
const std::string kSource = std::string(FOLIO_FIXTURES) + "/pixmill/source.ppm";  // 13 x 7, 24 bits

// Standard output is thrown away and the error file is overwritten on each run, so it holds only
// this command's text; the tests compare the result with the exit codes 0, 1 and 2.
int Pixmill(const std::string& arguments, const std::string& errFile) {
    return RunShell(std::string(PIXMILL_CLI) + " " + arguments + " >/dev/null 2>'" + errFile + "'");
}

std::string Text(const std::string& path) {
    auto bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PixmillOperations, EachSubcommandWritesItsPicture) {
    ScratchFolder folder;
    const std::string in = "'" + kSource + "' ";
    const struct {
        const char* name;
        const char* out;
        const char* values;
        const char* size;
    } cases[] = {
        {"flip", "out.ppm", "", "13x7"},           {"mirror", "out.png", "", "13x7"},
        {"rotate", "out.ppm", "90", "7x13"},       {"rotate", "out.ppm", "-45 --black", "14x14"},
        {"crop", "out.bmp", "1 1 4 3", "4x3"},     {"delete", "out.ppm", "0 0 3 3 FF0000", "13x7"},
        {"negative", "out.ppm", "", "13x7"},       {"sharpen", "out.ppm", "15", "13x7"},
        {"soften", "out.ppm", "8", "13x7"},        {"light", "out.jpg", "20 --quality 80", "13x7"},
        {"colorize", "out.ppm", "0 0 10", "13x7"}, {"colorize", "out.ppm", "--hue 85 128", "13x7"},
        {"gray", "out.pgm", "", "13x7"},           {"unicolor", "out.bmp", "", "13x7"},
    };
    for (const auto& c : cases) {
        const std::string out = folder.Path(c.out);
        // Arguments go as subcommand, quoted input, quoted output, then the case's values, so
        // options such as --black or --quality come after the numbers.
        const std::string arguments = std::string(c.name) + " " + in + "'" + out + "' " + c.values;
        EXPECT_EQ(Pixmill(arguments, folder.Path("err")), 0) << arguments << ": " << Text(folder.Path("err"));
        // grep -qx needs the whole printed size to match, so 14x14 would not pass for 14x140.
        EXPECT_EQ(RunShell("identify -format '%wx%h' '" + out + "' | grep -qx '" + c.size + "'"), 0)
            << arguments;
        // Several cases reuse the same output name, so removing it keeps a later case from passing
        // on a file left by an earlier one.
        std::remove(out.c_str());
    }

    // Flipped twice is the source again, byte for byte as written by convert.
    EXPECT_EQ(Pixmill("flip " + in + folder.Path("once.ppm"), folder.Path("err")), 0);
    // The reference is the source passed through convert, not the fixture itself, so both files
    // come from the same writer and can match byte for byte.
    EXPECT_EQ(Pixmill("flip " + folder.Path("once.ppm") + " " + folder.Path("twice.ppm"), folder.Path("err")),
              0);
    EXPECT_EQ(Pixmill("convert " + in + folder.Path("same.ppm") + " --type 15", folder.Path("err")), 0);
    EXPECT_EQ(ReadFile(folder.Path("twice.ppm")), ReadFile(folder.Path("same.ppm")));

    // The histogram counts every pixel once per channel.
    EXPECT_EQ(RunShell(std::string(PIXMILL_CLI) + " histogram " + in +
                       "| awk '{r += $2; g += $3; b += $4; n++} END {exit !(n == 256 && r == 91 && g == 91 "
                       "&& b == 91)}'"),
              0);
}

// Status 1 is a refused operation whose message carries the library's error text; status 2 is a
// usage error for bad or missing arguments.
TEST(PixmillOperations, FailuresExitNonZeroWithTheLastErrorText) {
    ScratchFolder folder;
    const std::string in = "'" + kSource + "' ", out = folder.Path("x.ppm");
    const struct {
        std::string arguments;
        int status;
        const char* text;
    } cases[] = {
        {"crop " + in + out + " 3 1 3 5", 1, "error C1007:  crop range is zero"},
        {"delete " + in + out + " 1 1 1 5 FFFFFF", 1, "error C1008:  delete range is zero"},
        {"mark " + in + in + out + " 0 5", 1,
         "error C1011:  DPI Value is zero"},  // PPM files carry no resolution
        {"rotate " + in + out, 2, "usage: pixmill rotate"},
        {"delete " + in + out + " 0 0 3 3 white", 2, "usage: pixmill delete"},
        {"colorize " + in + out + " --hue 300 5", 2, "usage: pixmill colorize"},
        {"sharpen " + in + out + " 15 --sideways", 2, "usage: pixmill sharpen"},
    };
    for (const auto& c : cases) {
        // The substring may sit anywhere in standard error, so a usage line only has to contain
        // the subcommand's usage prefix.
        EXPECT_EQ(Pixmill(c.arguments, folder.Path("err")), c.status) << c.arguments;
        EXPECT_NE(Text(folder.Path("err")).find(c.text), std::string::npos)
            << c.arguments << ": " << Text(folder.Path("err"));
    }
}

}  // namespace
}  // namespace pixmill::test
