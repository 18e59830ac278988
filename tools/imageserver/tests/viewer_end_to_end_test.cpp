// The viewer against folio-imaged on a loopback port of its own: the real
// fetch, cipher, image libraries and file system; the written pictures
// checked with djpeg and ImageMagick, the HTML pages opened in headless Chromium.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "image_server.hpp"
#include "run_program.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

namespace folio::viewer {
namespace {
using imageserver::testing::ImageServer;
using imageserver::testing::ProgramResult;
using imageserver::testing::RunProgram;
using namespace testing;
namespace fs = std::filesystem;

// The sample folders (1001, 1002, 1003) that folio-imaged serves.
const std::string kSamples = FOLIO_SAMPLE_DOCUMENTS;

// A viewer with real ports except the window and the shell.
struct Desk {
    // Members are built in their declared order, so cache exists before fetch uses its path, and
    // viewer is built last, after the window, fetch and shell it is handed. The connect time-out
    // is 5 s; stallSeconds sets the stall limit.
    explicit Desk(const std::string& serverBase, long stallSeconds = 10)
        : fetch({cache.path(), 5, stallSeconds}) {
        fs::copy_file(std::string(FOLIO_BIN_DIR) + "/orvane.jpg", module / "orvane.jpg");
        ViewerSettings settings = DefaultViewerSettings(module.path());
        settings.defaultServerUrl = serverBase;
        viewer = std::make_unique<ViewerWindow>(window, fetch, shell, settings);
    }
    ~Desk() { viewer->OnDestroy(); }
    // The path the viewer last gave the fake component. std::get throws if that property is not a
    // string.
    std::string Shown() { return std::get<std::string>(window.component->properties[dispid::kFilePath]); }

    TempFolder module, cache, out;
    FakeWindow window;
    CurlFetch fetch;
    FakeShell shell;
    std::unique_ptr<ViewerWindow> viewer;
};

// The output of identify with the given format; stderr is dropped, so a failure gives "".
std::string Identify(const std::string& format, const std::string& path) {
    return RunProgram({"identify", "-format", format, path}).output;
}

// True when djpeg decodes the whole file and exits with 0.
bool DjpegReads(const std::string& path) {
    return RunProgram({"djpeg", "-outfile", "/dev/null", path}).exitCode == 0;
}

// The page as Chromium builds it from the file.
std::string ChromiumDom(const std::string& htmlPath) {
    // A fresh profile folder for each call, so no browser state carries over between runs;
    // --dump-dom prints the page's DOM after it loads.
    TempFolder profile;
    ProgramResult r =
        RunProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + profile.path(), "--dump-dom", "file://" + htmlPath});
    return r.output;
}

TEST(ViewerEndToEnd, LoadPageSaveAndPrintAColourDocument) {
    ImageServer server(kSamples);
    ASSERT_GT(server.port(), 0);
    Desk desk(server.base());
    desk.viewer->LoadDocument("1001");
    // The streamed text is only built when the assertion fails, and then boxes[0] exists.
    ASSERT_TRUE(desk.window.boxes.empty()) << desk.window.boxes[0].text;
    EXPECT_EQ(desk.viewer->PageList(),
              (std::vector<std::string>{"1001000.jpg", "1001001.jpg", "1001002.jpg"}));
    // The component is given module/temp/1001.jpg, and it holds the bytes of p01.jpg, so the first
    // page was deciphered.
    EXPECT_EQ(desk.Shown(), desk.module / "temp/1001.jpg");
    EXPECT_EQ(ReadFile(desk.Shown()), ReadFile(kSamples + "/1001/p01.jpg"));  // deciphered
    EXPECT_EQ(desk.window.panes[pane::kMessage], text::kVersion);
    EXPECT_EQ(desk.window.panes[pane::kTime].rfind("下载图像时间: ", 0), 0u);

    desk.viewer->OnCommand(command::kNextPage);
    EXPECT_EQ(ReadFile(desk.Shown()), ReadFile(kSamples + "/1001/p02.jpg"));
    EXPECT_EQ(desk.window.panes[pane::kPage], "第2页/共3页");

    // Save: stamped JPEG pictures of quality 100 and their HTML pages.
    const std::string o = desk.out.path();
    // The queued text answers the folder picker that the save opens.
    desk.window.dialogTexts.push_back(o);
    desk.viewer->OnCommand(command::kSave);
    ASSERT_EQ(desk.window.boxes.size(), 1u);
    EXPECT_EQ(desk.window.boxes[0].caption, "信息");
    for (int i = 0; i < 3; ++i) {
        // "100100" + i + ".jpg" is 1001000.jpg for i = 0, the page file name.
        const std::string picture = o + "/100100" + std::to_string(i) + ".jpg";
        EXPECT_TRUE(DjpegReads(picture)) << picture;
        EXPECT_EQ(Identify("%m %wx%h %Q", picture), "JPEG 1240x1754 100");
        EXPECT_TRUE(Exists(o + "/100100" + std::to_string(i) + ".htm"));
    }
    // The watermark is averaged in: dark ink gets lighter, paper under the mark darker.
    const double original = std::stod(Identify("%[fx:mean]", kSamples + "/1001/p01.jpg"));
    const double stamped = std::stod(Identify("%[fx:mean]", o + "/1001000.jpg"));
    // The stamp changes the mean by more than 0.01 on identify's 0..1 scale.
    EXPECT_GT(std::abs(stamped - original), 0.01);

    // Chromium reads the GBK page and finds the four links and the picture.
    const std::string dom = ChromiumDom(o + "/1001001.htm");
    EXPECT_NE(dom.find("<title>查看图片</title>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("src=\"1001001.jpg\""), std::string::npos);
    std::vector<std::pair<std::string, std::string>> links;  // (text, target)
    const std::string open = "<a href=\"";
    // Each link runs from href=" to the closing "> and its text up to </a>. An unclosed link ends
    // the scan.
    for (size_t at = dom.find(open); at != std::string::npos; at = dom.find(open, at + 1)) {
        size_t targetEnd = dom.find("\">", at + open.size());
        size_t textEnd = dom.find("</a>", targetEnd);
        if (targetEnd == std::string::npos || textEnd == std::string::npos) break;
        links.emplace_back(dom.substr(targetEnd + 2, textEnd - targetEnd - 2),
                           dom.substr(at + open.size(), targetEnd - at - open.size()));
    }
    ASSERT_EQ(links.size(), 4u) << dom;
    // First and last links are relative; previous and next are absolute paths in o.
    const std::pair<std::string, std::string> expected[] = {{"首页", "1001000.htm"},
                                                            {"上一页", o + "/1001000.htm"},
                                                            {"下一页", o + "/1001002.htm"},
                                                            {"末页", "1001002.htm"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(links[i], expected[i]);
        // A relative target is taken inside o.
        const std::string target = links[i].second[0] == '/' ? links[i].second : o + "/" + links[i].second;
        EXPECT_TRUE(Exists(target)) << target;
    }

    // Print: the stamped page as a JPEG file named TEMP_OUT_IMAGE.TIF, handed to the shell.
    desk.viewer->OnCommand(command::kPrint);
    const std::string printFile = desk.module / "print/TEMP_OUT_IMAGE.TIF";
    EXPECT_EQ(desk.shell.printed, std::vector<std::string>{printFile});
    EXPECT_TRUE(DjpegReads(printFile));
    EXPECT_EQ(desk.window.panes[pane::kMessage], "打印图像");

    // Destroying the viewer removes the temporary page files and the print file.
    desk.viewer->OnDestroy();
    EXPECT_FALSE(Exists(desk.module / "temp/1001000.jpg"));
    EXPECT_FALSE(Exists(printFile));
}

// A fresh Desk for each number, all against one server.
TEST(ViewerEndToEnd, TiffDocumentsAreSavedAsJpeg) {
    ImageServer server(kSamples);
    for (const char* number : {"1002", "1003"}) {
        Desk desk(server.base());
        desk.viewer->LoadDocument(number);
        ASSERT_TRUE(desk.window.boxes.empty()) << number;
        ASSERT_EQ(desk.viewer->PageList().size(), 2u);
        desk.window.dialogTexts.push_back(desk.out.path());
        desk.viewer->OnCommand(command::kSave);
        for (const char* page : {"000", "001"}) {
            const std::string picture = desk.out / (std::string(number) + page + ".jpg");
            EXPECT_TRUE(DjpegReads(picture)) << picture;
            EXPECT_EQ(Identify("%wx%h", picture), "1240x1754");
        }
    }
}

TEST(ViewerEndToEnd, ServerFailures) {
    TempFolder root;
    // Two records: the first has 4 bytes "abcd" and then the 2 unread bytes, the second claims 999
    // bytes where only 3 follow, so extraction fails.
    const std::string canned = "n=2&name=x.jpg&v=1&0|4|abcd\r\n1|999|cut";
    WriteFile(root / "9.answer", canned);
    ImageServer server(root.path());
    struct Case {
        std::string number;
        std::string text;
    } cases[] = {{"404", text::kServerReportedFailure}, {"9", text::kExtractFailed}};
    for (const Case& c : cases) {
        Desk desk(server.base());
        desk.viewer->LoadDocument(c.number);
        ASSERT_EQ(desk.window.boxes.size(), 1u) << c.number;
        EXPECT_EQ(desk.window.boxes[0].text, c.text);
        EXPECT_EQ(desk.viewer->CellCount(), 0);
        if (c.number == "9") {
            // The viewer keeps the raw answer in TEMP_IMAGE.TXT in its module folder.
            EXPECT_EQ(ReadFile(desk.module / "TEMP_IMAGE.TXT"), canned);
        }
    }
    // A server that stalls gives the download-failed message, not an endless wait.
    ImageServer slow(kSamples, 4000);
    // A 1 s stall limit against a server that waits 4000 ms.
    Desk desk(slow.base(), 1);
    desk.viewer->LoadDocument("1001");
    ASSERT_EQ(desk.window.boxes.size(), 1u);
    EXPECT_EQ(desk.window.boxes[0].text, text::kDownloadFailed);
    EXPECT_EQ(desk.window.panes[pane::kTime], "下载影像文件失败!");
}

}  // namespace
}  // namespace folio::viewer
