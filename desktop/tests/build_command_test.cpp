/*
 * Tests the build command, mostly in-process through RunBuildCommand with captured streams and
 * once as the built program started from a shell. They check the exit status, the printed PDF path
 * and the files left behind. WriteConfig writes a complete settings file whose picture and PDF
 * folders lie under a scratch folder, so each test owns its paths. The PDF is checked by running
 * qpdf and pdfimages as external commands.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_command.hpp"
#include "test_support.hpp"

namespace picdesk {
namespace {

std::string WriteConfig(const testing::ScratchFolder& dir, const std::string& name, int maxSize = 50) {
    const std::string path = dir / "Config.ini";
    // Width 0 with Height 400 lets the width follow the picture's shape; MaxSize is in units of
    // 1000 bytes.
    std::ofstream(path) << "[PIC]\nWidth=0\nHeight=400\nQuality=80\nGray=0\nPicPath=" << (dir / "pics")
                        << "\nMaxSize=" << maxSize << "\n[PDF]\nLeft=10\nTop=10\nPad=10\nPdfFileName=" << name
                        << "\nPdfFilePath=" << (dir / "pdf") << "\n";
    return path;
}

// Collects the output and error streams into strings and returns the exit status.
int Build(std::vector<std::string> args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    int status = RunBuildCommand(args, o, e);
    out = o.str();
    err = e.str();
    return status;
}

TEST(DeskBuildCommand, BuildsThePdfAndPrintsItsPath) {
    testing::ScratchFolder dir;
    const std::string config = WriteConfig(dir, "申报");
    testing::WriteJpeg(dir / "a.jpg", testing::NoisyPicture(1200, 900));
    testing::WriteJpeg(dir / "b.jpg", testing::SmoothPicture(300, 600));
    std::string out, err;
    ASSERT_EQ(Build({"--config", config, dir / "a.jpg", dir / "b.jpg"}, out, err), 0) << err;
    EXPECT_EQ(out, dir / "pdf/申报.pdf" + "\n");
    EXPECT_EQ(testing::Run("qpdf --check " + testing::Quote(dir / "pdf/申报.pdf")), 0);
    std::string images;
    testing::Run("pdfimages -list " + testing::Quote(dir / "pdf/申报.pdf"), &images);
    // pdfimages lists width, height and colour; a 300x600 picture scaled to height 400 is 200
    // wide.
    EXPECT_NE(images.find(" 200   400  rgb"), std::string::npos) << images;
    // The compressed pictures are gone again, the sources stay.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "pics"));
    EXPECT_TRUE(testing::Exists(dir / "a.jpg"));
    // A second run does not overwrite the first PDF.
    ASSERT_EQ(Build({"--config", config, dir / "b.jpg"}, out, err), 0) << err;
    // The existing name is kept and a "1" is added to the new one.
    EXPECT_EQ(out, dir / "pdf/申报1.pdf" + "\n");
}

TEST(DeskBuildCommand, FailuresExitWithOneAndAMessage) {
    testing::ScratchFolder dir;
    const std::string config = WriteConfig(dir, "文件");
    testing::WriteJpeg(dir / "a.jpg", testing::SmoothPicture(100, 100));
    std::ofstream(dir / "fake.jpg") << "no jpeg";
    // Covers missing pictures, a config path with nothing after it, a settings file that does not
    // exist, a missing picture after a good one, and a file that is not a JPEG; each must exit 1,
    // print nothing and name its cause.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--config", config}, "usage"},
        {{"--config"}, "usage"},
        {{"--config", dir / "none.ini", dir / "a.jpg"}, "settings"},
        {{"--config", config, dir / "a.jpg", dir / "missing.png"}, "ERROR: "},
        {{"--config", config, dir / "fake.jpg"}, "JPEG"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(Build(c.args, out, err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
    // No failing case leaves a PDF, not even the one whose first picture was valid.
    EXPECT_FALSE(testing::Exists(dir / "pdf/文件.pdf"));

    // A file name of blanks only is rejected with the same message the window shows.
    const std::string blank = WriteConfig(dir, "   ");
    std::string out, err;
    EXPECT_EQ(Build({"--config", blank, dir / "a.jpg"}, out, err), 1);
    EXPECT_NE(err.find("请输入文件名称！"), std::string::npos);
}

TEST(DeskBuildCommand, TheProgramRunsItInItsOwnCurrentFolder) {
    testing::ScratchFolder dir;
    WriteConfig(dir, "cli");
    testing::WriteJpeg(dir / "a.jpg", testing::SmoothPicture(100, 100));
    std::string out;
    ASSERT_EQ(
        testing::Run("cd " + testing::Quote(dir.path().string()) + " && " PICDESK_BIN " build a.jpg", &out),
        0);
    EXPECT_EQ(out, dir / "pdf/cli.pdf" + "\n");
    // An empty folder gets its settings file on the first run.
    testing::ScratchFolder empty;
    // HOME points into the empty folder, so the default folders land there; the picture is missing
    // and the exit status is ignored, since only the created settings file is checked.
    testing::Run("cd " + testing::Quote(empty.path().string()) +
                 " && HOME=" + testing::Quote(empty.path().string()) + " " PICDESK_BIN " build none.jpg");
    EXPECT_TRUE(testing::Exists(empty / "Config.ini"));
}

}  // namespace
}  // namespace picdesk
