// LoadDocument through scripted ports: the request, the configuration file,
// every failure with its texts, and what a successful load shows.
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "folio/ini.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

namespace folio::viewer {
namespace {
using namespace testing;

// Shared answer with count 2, name ab.tif and two page records. The successful-load tests expect
// these records to be written unchanged as temp/ab000.tif and temp/ab001.tif. Each Rig loads it
// afresh, so no test sees files left by another.
const std::string kTwoPages = MakeAnswer("2", "ab.tif", {"PAGE-ONE", "PAGE-TWO"});

TEST(ViewerLoad, RequestAndStoredImageNumber) {
    // The cases fix how the argument is split. "4711_3" asks the server for 4711 but stores
    // "4711_3", while "_4711" is sent whole. An address in front replaces the configured server,
    // and the stored number gets "_1" added; it becomes "1_1" when no number follows the address.
    // The configured address is joined as written: no slash is trimmed and nothing is escaped. An
    // absent key falls back to the default server.
    struct Case {
        std::string argument;
        std::string configured;  // "" leaves config.ini without the key
        std::string url;
        std::string stored;
    } cases[] = {
        {"4711", "http://a.example/img", "http://a.example/img/getimage?yxbh=4711&pageno=0", "4711"},
        {"4711_3", "http://a.example/img", "http://a.example/img/getimage?yxbh=4711&pageno=0", "4711_3"},
        {"_4711", "http://a.example/img", "http://a.example/img/getimage?yxbh=_4711&pageno=0", "_4711"},
        {"http://b.example/x_4711", "http://a.example/img", "http://b.example/x/getimage?yxbh=4711&pageno=0",
         "4711_1"},
        {"http://b.example/x", "http://a.example/img", "http://b.example/x/getimage?yxbh=1&pageno=0", "1_1"},
        {"4711", "http://a.example/img/", "http://a.example/img//getimage?yxbh=4711&pageno=0", "4711"},
        {"a b&c", "http://a.example", "http://a.example/getimage?yxbh=a b&c&pageno=0", "a b&c"},
        {"4711", "", "http://images.example/folio/getimage?yxbh=4711&pageno=0", "4711"},
    };
    // Each case gets a fresh Rig, so it starts with no config.ini and an empty fetch record. The
    // size check then shows that one load makes exactly one download.
    for (const Case& c : cases) {
        Rig rig;
        // An empty configured value skips the write, so the key is absent and the default address
        // is used.
        if (!c.configured.empty())
            ini::WriteProfileString("ConfigInfo", "UrlLink", c.configured, rig.viewer->ConfigPath());
        rig.Load(kTwoPages, c.argument);
        ASSERT_EQ(rig.fetch.urls.size(), 1u);
        EXPECT_EQ(rig.fetch.urls[0], c.url) << c.argument;
        EXPECT_EQ(rig.viewer->StoredImageNumber(), c.stored) << c.argument;
    }
}

// No config file exists before the load. Afterwards the file holds only the default address under
// [ConfigInfo], so a load that finds no key writes the default back.
TEST(ViewerLoad, MissingAddressIsWrittenBackWithTheDefault) {
    Rig rig;
    ASSERT_FALSE(Exists(rig.viewer->ConfigPath()));
    rig.Load(kTwoPages);
    EXPECT_EQ(ReadFile(rig.viewer->ConfigPath()), "[ConfigInfo]\nUrlLink=http://images.example/folio\n");
}

// The address carried in the argument serves only that one request. Refresh asks the configured
// server, here the default, for 4711, while the stored number stays "4711_1".
TEST(ViewerLoad, RefreshAfterAddressInFrontAsksTheConfiguredServer) {
    Rig rig;
    rig.Load(kTwoPages, "http://b.example/x_4711");
    rig.viewer->OnCommand(command::kRefresh);
    ASSERT_EQ(rig.fetch.urls.size(), 2u);
    EXPECT_EQ(rig.fetch.urls[1], "http://images.example/folio/getimage?yxbh=4711&pageno=0");
    EXPECT_EQ(rig.viewer->StoredImageNumber(), "4711_1");
}

TEST(ViewerLoad, SuccessfulLoadShowsTheFirstPage) {
    Rig rig;
    rig.Load(kTwoPages);
    const std::string temp = rig.module / "temp";
    const std::string copy = temp + "/4711.tif";
    // The order matters here. The wait cursor brackets only the download, and the time pane is set
    // right after it. The cell host is then made inside the 800x600 client at (10,38,790,560). A
    // black strip five pixels wide is filled to the right of the cell before focus returns to the
    // viewer.
    EXPECT_EQ(rig.window.log, (std::vector<std::string>{
                                  "fill background (0,0,0,0)",
                                  "fill background (0,0,0,0)",
                                  "pane 3001 从影像服务器下载文件...",
                                  "wait on",
                                  "wait off",
                                  "pane 3004 下载图像时间: 1.234 s",
                                  "pane 3002 第1页/共2页",
                                  "cell (10,38,790,560)",
                                  "pane 3003 缩放比例: 100%",
                                  "fill background (0,0,0,0)",
                                  "fill black (790,38,795,560)",
                                  "pane 3003 缩放比例: 100%",
                                  "pane 3001 Orvane Folioview V1.0.6",
                                  "focus",
                              }));
    // These are the component's calls since its cell was made, in the exact order the viewer
    // issues them, and the plain copy's path is put as a string. Reordering the viewer's component
    // setup changes this list.
    EXPECT_EQ(rig.TakeCalls(),
              (std::vector<std::string>{"put 33 false", "put 38 true", "put 24 23", "put 32 true", "get 18",
                                        "get 39", "get 19", "call 307(0,0,800,1000)", "call 305()",
                                        "put 1 \"" + copy + "\"", "put 17 0", "put 21 3", "call 352(i16:1)",
                                        "call 301()", "get 5", "put 2048 1", "get 5"}));
    // Each record is written under the name's stem plus a three-digit index, and the extension is
    // kept.
    EXPECT_EQ(ReadFile(temp + "/ab000.tif"), "PAGE-ONE");
    EXPECT_EQ(ReadFile(temp + "/ab001.tif"), "PAGE-TWO");
    EXPECT_EQ(ReadFile(copy), "PAGE-ONE");  // the plain copy is what the component shows
    EXPECT_EQ(rig.viewer->CurrentPage(), 1);
    EXPECT_EQ(rig.viewer->PageCount(), 2);
    // There is one flag per page, and only the shown first page is set.
    EXPECT_EQ(rig.viewer->MarkFlags(), (std::vector<int>{1, 0}));
    EXPECT_EQ(rig.viewer->SelectedCell(), 0);
    EXPECT_TRUE(rig.viewer->CellVisible(0));
    // Events connect because FakeWindow::eventsConnect defaults to true.
    EXPECT_TRUE(rig.window.host->connected);
    EXPECT_TRUE(rig.window.boxes.empty());
}

// When deciphering the first page fails, the component is given the downloaded page file itself
// instead of the temp/4711.tif copy.
TEST(ViewerLoad, UndecipherablePageIsShownAsItIs) {
    Rig rig;
    rig.libraries.failDecrypt.insert(rig.module / "temp/ab000.tif");
    rig.Load(kTwoPages);
    EXPECT_EQ(rig.window.component->properties[dispid::kFilePath], Variant(rig.module / "temp/ab000.tif"));
}

TEST(ViewerLoad, Failures) {
    // Count 0, a count that is not a number, and an answer without "&" all count as a server
    // failure. An empty name, or one ending in a folder, gives a warning rather than an error. The
    // last record declares 99 bytes but carries only five, so extraction fails.
    struct Case {
        const char* what;
        std::string answer;  // "-" gives a cache path that does not exist, "" a failed download
        std::string text;
        std::string caption;
    } cases[] = {
        {"download failed", "", text::kDownloadFailed, text::kCaptionError},
        {"cache file missing", "-", text::kOpenCacheFileFailed, text::kCaptionError},
        {"count 0", MakeAnswer("0", "ab.tif", {}), text::kServerReportedFailure, text::kCaptionError},
        {"count not a number", MakeAnswer("abc", "ab.tif", {"X"}), text::kServerReportedFailure,
         text::kCaptionError},
        {"no count item", "garbage without ampersand", text::kServerReportedFailure, text::kCaptionError},
        {"name empty", MakeAnswer("1", "", {"X"}), text::kNameItemFailed, text::kCaptionWarning},
        {"name only a folder", MakeAnswer("1", "a/b/", {"X"}), text::kNameItemFailed, text::kCaptionWarning},
        {"records cut short", "n=1&name=ab.tif&v=1&0|99|short", text::kExtractFailed, text::kCaptionError},
    };
    for (const Case& c : cases) {
        Rig rig;
        // answerPath is set by hand and LoadDocument is called directly, so the path set here is
        // the one the fetch returns.
        if (c.answer.empty()) {
            rig.fetch.answerPath = "";
            rig.viewer->LoadDocument("4711");
        } else if (c.answer == "-") {
            rig.fetch.answerPath = rig.module / "no-such-file";
            rig.viewer->LoadDocument("4711");
        } else {
            rig.Load(c.answer);
        }
        // Every failure shows exactly one box with a warning icon, owned by the viewer, and makes
        // no cell. The message pane keeps the downloading text. The time pane shows the elapsed
        // time unless the download itself failed.
        ASSERT_EQ(rig.window.boxes.size(), 1u) << c.what;
        EXPECT_EQ(rig.window.boxes[0].text, c.text) << c.what;
        EXPECT_EQ(rig.window.boxes[0].caption, c.caption) << c.what;
        EXPECT_EQ(rig.window.boxes[0].icon, Icon::Warning) << c.what;
        EXPECT_EQ(rig.window.boxes[0].owner, Owner::Viewer) << c.what;
        EXPECT_EQ(rig.viewer->CellCount(), 0) << c.what;
        EXPECT_EQ(rig.window.panes[pane::kMessage], text::kDownloading) << c.what;
        EXPECT_EQ(rig.window.panes[pane::kTime],
                  c.answer.empty() ? "下载影像文件失败!" : "下载图像时间: 1.234 s")
            << c.what;
    }
}

TEST(ViewerLoad, FailedExtractionKeepsTheAnswerAndThePagesWritten) {
    Rig rig;
    // Three records are announced but only two are present.
    const std::string answer = "n=3&name=ab.tif&v=1&0|2|AB\r\n1|3|xyz\r\n";
    rig.Load(answer);
    // The raw answer stays in the module folder. The two complete pages stay listed and written,
    // PageCount still reports the announced 3, and no cell is made.
    EXPECT_EQ(ReadFile(rig.module / "TEMP_IMAGE.TXT"), answer);
    EXPECT_EQ(rig.viewer->PageList(), (std::vector<std::string>{"ab000.tif", "ab001.tif"}));
    EXPECT_EQ(rig.viewer->PageCount(), 3);
    EXPECT_EQ(rig.viewer->CellCount(), 0);
    // The next load clears them.
    rig.Load(kTwoPages);
    EXPECT_EQ(ReadFile(rig.module / "temp/ab000.tif"), "PAGE-ONE");
}

TEST(ViewerLoad, NegativeCountShowsNoPageAndReadsNothingOutsideTheList) {
    Rig rig;
    // A count of -2 gives a warning box. One hidden cell is made with an empty file path, and the
    // page pane shows -2 of -2.
    rig.Load(MakeAnswer("-2", "ab.tif", {"X"}));
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0].text, text::kPageBeyondCount);
    EXPECT_EQ(rig.window.boxes[0].caption, text::kCaptionWarning);
    EXPECT_EQ(rig.viewer->CurrentPage(), -2);
    EXPECT_EQ(rig.window.panes[pane::kPage], "第-2页/共-2页");
    ASSERT_EQ(rig.viewer->CellCount(), 1);
    EXPECT_FALSE(rig.viewer->CellVisible(0));
    EXPECT_EQ(rig.window.component->properties[dispid::kFilePath], Variant(std::string()));
    // None of these commands may move off page -2 or read a page index outside the empty list.
    for (int id : {command::kNextPage, command::kLastPage, command::kZoomIn, command::kSave})
        rig.viewer->OnCommand(id);
    EXPECT_EQ(rig.viewer->CurrentPage(), -2);
}

TEST(ViewerLoad, ImageNumberCannotLeadOutOfTheTempFolder) {
    Rig rig;
    // Only the part before the first "_" is requested ("a"), yet the whole argument is stored. For
    // the copy's file name each "/" becomes "_", so the copy stays directly in temp.
    rig.Load(kTwoPages, "a_b/../../escape");
    EXPECT_EQ(rig.viewer->StoredImageNumber(), "a_b/../../escape");
    EXPECT_EQ(rig.viewer->DecryptedCopyBase(), rig.module / "temp/a_b_.._.._escape");
    EXPECT_TRUE(Exists(rig.module / "temp/a_b_.._.._escape.tif"));
    EXPECT_EQ(rig.fetch.urls[0], "http://images.example/folio/getimage?yxbh=a&pageno=0");
}

TEST(ViewerLoad, SecondLoadRemovesTheFirstDocumentsFiles) {
    Rig rig;
    rig.Load(MakeAnswer("2", "first.jpg", {"1", "2"}), "100");
    // The index goes before the first dot, so second.b.tif gives second000.b.tif and the copy
    // 200.b.tif.
    rig.Load(MakeAnswer("1", "second.b.tif", {"3"}), "200");
    const std::string temp = rig.module / "temp";
    EXPECT_FALSE(Exists(temp + "/first000.jpg"));
    EXPECT_FALSE(Exists(temp + "/first001.jpg"));
    EXPECT_FALSE(Exists(temp + "/100.jpg"));
    EXPECT_TRUE(Exists(temp + "/second000.b.tif"));
    // The first load's cell host was destroyed, so exactly one host is alive.
    EXPECT_EQ(rig.window.hostsAlive, 1);
    // Destroying the window clears the pages; a copy with an extension other
    // than tif, jpg or bmp stays.
    rig.viewer->OnDestroy();
    EXPECT_FALSE(Exists(temp + "/second000.b.tif"));
    EXPECT_TRUE(Exists(temp + "/200.b.tif"));
    EXPECT_EQ(rig.window.hostsAlive, 0);
}

TEST(ViewerLoad, ComponentThatCannotBeCreatedIsReported) {
    Rig rig;
    // With no component available, the load reports a single box. The page and zoom commands
    // afterwards still leave no cell.
    rig.window.componentAvailable = false;
    rig.Load(kTwoPages);
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0].text, text::kComponentUnavailable);
    rig.viewer->OnCommand(command::kNextPage);
    rig.viewer->OnCommand(command::kZoomIn);
    EXPECT_EQ(rig.viewer->CellCount(), 0);
}

TEST(ViewerServerAddress, DialogAndWarning) {
    struct Case {
        const char* what;
        std::optional<std::string> typed;
        Answer warning;
        std::string written;  // "" when nothing is written
    } cases[] = {
        {"OK and OK", "http://new.example", Answer::Ok, "http://new.example"},
        {"OK then Cancel in the warning", "http://new.example", Answer::Cancel,
         "http://dialog.example/folio"},
        {"Cancel", std::nullopt, Answer::Ok, ""},
        {"empty field confirmed", "", Answer::Ok, ""},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.window.dialogTexts.push_back(c.typed);
        rig.window.answers.push_back(c.warning);
        rig.viewer->OnCommand(command::kServerAddress);
        EXPECT_EQ(rig.window.log.front(), "address dialog http://dialog.example/folio") << c.what;
        // std::nullopt means the dialog was cancelled, so no warning box is expected.
        if (c.typed) {
            ASSERT_EQ(rig.window.boxes.size(), 1u) << c.what;
            EXPECT_EQ(rig.window.boxes[0].text, text::kServerAddressWarning);
            EXPECT_EQ(rig.window.boxes[0].caption, text::kCaptionWarning);
            EXPECT_EQ(rig.window.boxes[0].owner, Owner::Dialog);
            EXPECT_EQ(rig.window.boxes[0].buttons, Buttons::OkCancel);
        }
        EXPECT_EQ(ini::GetProfileString("ConfigInfo", "UrlLink", "", rig.viewer->ConfigPath()), c.written)
            << c.what;
        EXPECT_TRUE(rig.fetch.urls.empty());
    }
}

}  // namespace
}  // namespace folio::viewer
