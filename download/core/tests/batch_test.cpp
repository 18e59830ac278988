// DownloadImage, DownloadBatch and DownloadDocument over the hidden viewer
// with scripted fetch, libraries and dialog: requests, folders, counters,
// progress, cancel and every failure of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "download/config.hpp"
#include "download/download_worker.hpp"
#include "download/texts.hpp"
#include "fake_dialog.hpp"
#include "fakes.hpp"
#include "folio/text.hpp"
#include "viewer/messages.hpp"

namespace folio::download {
namespace {
namespace fs = std::filesystem;
using testing::FakeDialog;
using viewer::testing::Exists;
using viewer::testing::FakeLibraries;
using viewer::testing::MakeAnswer;
using viewer::testing::ReadFile;
using viewer::testing::TempFolder;
using viewer::testing::WriteFile;
using viewer::testing::WritePictureFile;

// Answers by image number; an unknown number gives no file (a failed download).
class ScriptedFetch : public viewer::FetchPort {
  public:
    // The image number is the text between "yxbh=" and "&pageno=0". Every URL is recorded, and a
    // number without an answer returns an empty path, which stands for a failed download.
    std::string DownloadToCache(const std::string& url) override {
        urls.push_back(url);
        const std::string key = "yxbh=";
        size_t from = url.find(key) + key.size();
        std::string number = url.substr(from, url.find("&pageno=0") - from);
        auto found = answers.find(number);
        return found == answers.end() ? "" : found->second;
    }
    // Every requested URL, in order.
    std::vector<std::string> urls;
    // Maps an image number to the path of its cache file; Serve fills it.
    std::map<std::string, std::string> answers;
};

// A page "picture" the fake libraries read.
std::string Picture(int value) { return "DIB 8 6 24 " + std::to_string(value); }

// Builds a worker over a module folder that holds the watermark orvane.jpg, a download root
// written into the worker's config, and a cache folder of served answers. Each test makes its own
// rig, so folders, logs and counters start empty.
struct BatchRig {
    BatchRig() {
        // This is the watermark the pages are stamped with; removing it makes every page ask the
        // stamp question.
        WritePictureFile(module / "orvane.jpg", 4, 2, 24, 0);
        viewer::ViewerSettings settings;
        settings.moduleFolder = module.path();
        settings.defaultServerUrl = "http://images.test/folio";
        settings.libraries = libraries.Make();
        worker = std::make_unique<DownloadWorker>(dialog, fetch, settings);
        // The root is stored with a trailing "/" because MakeDocumentFolder joins the root and the
        // folder path directly.
        WriteImageRoot(worker->ConfigPath(), root.path() + "/");
    }
    // Serves an answer for the image number.
    void Serve(const std::string& number, const std::string& answer) {
        // The answer is written to a cache file, and the fetch returns that file's path.
        const std::string path = cache / (number + ".answer");
        WriteFile(path, answer);
        fetch.answers[number] = path;
    }
    // Page i carries Picture(10 * i), and the answer names the pages "<number>.jpg", so page files
    // become <number>000, <number>001 and so on.
    void ServePages(const std::string& number, int pages) {
        std::vector<std::string> data;
        for (int i = 0; i < pages; ++i) data.push_back(Picture(10 * i));
        Serve(number, MakeAnswer(std::to_string(pages), number + ".jpg", data));
    }
    TempFolder module, root, cache;
    FakeDialog dialog;
    ScriptedFetch fetch;
    FakeLibraries libraries;
    std::unique_ptr<DownloadWorker> worker;
};

// Items are separated by "~~~~", and the "~~" parts in front of the number become folders, so
// 2009~~A01~~4711 lands in 2009/A01, with 2009/A01.html beside it.
TEST(DownloadBatch, TwoDocumentsIntoTheirFoldersWithCountersAndProgress) {
    BatchRig rig;
    rig.ServePages("4711", 3);
    rig.ServePages("4712", 2);
    rig.worker->DownloadImage("2009~~A01~~4711~~~~2009~~B02~~4712~~~~end~~~~");

    // Only two requests are made for three items, because the final item "end" is not fetched.
    EXPECT_EQ(rig.fetch.urls,
              (std::vector<std::string>{"http://images.test/folio/getimage?yxbh=4711&pageno=0",
                                        "http://images.test/folio/getimage?yxbh=4712&pageno=0"}));
    for (const char* file :
         {"A01/4711000.jpg", "A01/4711002.jpg", "A01/4711002.htm", "A01.html", "B02/4712001.jpg", "B02.html"})
        EXPECT_TRUE(Exists(rig.root / ("2009/" + std::string(file)))) << file;
    // A stamped page is saved by the fake libraries as this summary of size, type and quality, not
    // as picture bytes.
    EXPECT_EQ(ReadFile(rig.root / "2009/A01/4711001.jpg"), "saved 8x6x24 type2 q80");
    EXPECT_FALSE(Exists(rig.root / "end"));  // the last item is never downloaded

    // 100 / 2 = 50 per document: 16, 32, 48 for 3 pages, then 50; 25, 25 for 2, then 100.
    EXPECT_EQ(rig.dialog.positions, (std::vector<int>{0, 16, 32, 48, 50, 75, 100, 100}));
    // The totals label is set once per document with running counts: 1 document and 3 pages, then
    // 2 documents and 5 pages.
    EXPECT_EQ(rig.dialog.Texts(control::kTotalsLabel),
              (std::vector<std::string>{"下载完成：共 1 份 3 页", "下载完成：共 2 份 5 页"}));
    // The path label and downloadPath show the parent of the document folder, 2009, not 2009/A01.
    EXPECT_EQ(rig.dialog.Texts(control::kPathLabel),
              (std::vector<std::string>{"下载路径：" + rig.root / "2009", "下载路径：" + rig.root / "2009"}));
    EXPECT_EQ(rig.dialog.downloadPath, rig.root / "2009");
    EXPECT_EQ(rig.dialog.log.back(), "finished");
    // There is one event pass per document, and a wait depth of 0 means every wait cursor turned
    // on was turned off again.
    EXPECT_EQ(rig.dialog.eventPasses, 2);
    EXPECT_EQ(rig.dialog.waitDepth, 0);
    EXPECT_TRUE(rig.dialog.boxes.empty());
    EXPECT_EQ(rig.worker->LastOutcome().documents, 2);
    EXPECT_EQ(rig.worker->LastOutcome().pages, 5);

    // The enciphered page files of the last document stay in temp/ until the
    // next one; the deciphered copy does not.
    EXPECT_TRUE(Exists(rig.module / "temp/4712001.jpg"));
    // The deciphered copy <number>_temp.jpg is removed when its document ends.
    EXPECT_FALSE(Exists(rig.module / "temp/4712_temp.jpg"));
    // Destroying the worker removes the enciphered page files left in temp.
    rig.worker.reset();
    EXPECT_FALSE(Exists(rig.module / "temp/4712001.jpg"));
}

// "4711~~~~" does hold one item, but as the only item it is also the final one, which is not
// fetched; the other texts hold no item at all.
TEST(DownloadBatch, ListsThatNameNoDocumentFinishAtOnce) {
    for (const char* text : {"", "471", "4711", "4711~~~~"}) {
        BatchRig rig;
        rig.worker->DownloadImage(text);
        EXPECT_TRUE(rig.fetch.urls.empty()) << text;
        EXPECT_EQ(rig.dialog.log, (std::vector<std::string>{"finished"})) << text;
        // The bar is set to 0 once at the start, even when nothing is fetched.
        EXPECT_EQ(rig.dialog.positions, (std::vector<int>{0}));
    }
}

// The list is kept between calls: "1003" is appended to [1001, 1002], and the run again fetches
// every item but the final one, so 1001 and 1002 are requested a second time.
TEST(DownloadBatch, ASecondCallDownloadsTheFirstItemsAgain) {
    BatchRig rig;
    rig.ServePages("1001", 1);
    rig.ServePages("1002", 1);
    rig.worker->DownloadImage("1001~~~~1002~~~~");
    rig.worker->DownloadImage("1003~~~~");
    EXPECT_EQ(rig.fetch.urls.size(), 3u);  // 1001; then 1001 and 1002
    EXPECT_NE(rig.fetch.urls[2].find("yxbh=1002&"), std::string::npos);
    EXPECT_EQ(rig.worker->DownloadList().size(), 3u);
}

// An item without "~~" has an empty folder path, so its pages go straight into the root, and the
// index page takes the root folder's own name beside it.
TEST(DownloadBatch, ItemWithoutFoldersGoesIntoTheRootAndTheNumberIsSentAsItStands) {
    BatchRig rig;
    rig.ServePages("12_34", 1);
    rig.worker->DownloadImage("12_34~~~~x~~~~");
    EXPECT_EQ(rig.fetch.urls,
              (std::vector<std::string>{"http://images.test/folio/getimage?yxbh=12_34&pageno=0"}));
    EXPECT_TRUE(Exists(rig.root / "12_34000.jpg"));
    EXPECT_TRUE(Exists(rig.root.path() + ".html"));  // the index page beside the root folder
    // The download path is the parent of the root folder.
    EXPECT_EQ(rig.dialog.downloadPath, fs::path(rig.root.path()).parent_path().string());
}

// The config written here names a root that does not exist; the override decides the folder, while
// the server still comes from the config's UrlLink.
TEST(DownloadBatch, RootOverrideAndConfiguredServer) {
    BatchRig rig;
    TempFolder other;
    WriteFile(rig.worker->ConfigPath(),
              "[ConfigInfo]\nUrlLink=http://other.test/x\nImagePath=/nonexistent/\n");
    rig.worker->SetImageRootOverride(other.path() + "/");
    rig.ServePages("7", 1);
    // This text splits into the items "F~~7" and an empty final item.
    rig.worker->DownloadImage("F~~7~~~~~~~~");
    EXPECT_EQ(rig.fetch.urls, (std::vector<std::string>{"http://other.test/x/getimage?yxbh=7&pageno=0"}));
    EXPECT_TRUE(Exists(other / "F/7000.jpg"));
}

// cancelAfterPass 1 clears the continue flag during the first document's event pass; that document
// still completes and is counted, and then the batch stops before item 2.
TEST(DownloadBatch, CancelTakesEffectAfterTheCurrentDocumentAndStays) {
    BatchRig rig;
    for (const char* n : {"1111", "2", "3"}) rig.ServePages(n, 1);
    rig.dialog.cancelAfterPass = 1;
    rig.worker->DownloadImage("1111~~~~2~~~~3~~~~end~~~~");
    EXPECT_EQ(rig.fetch.urls.size(), 1u);
    EXPECT_EQ(rig.dialog.Texts(control::kTotalsLabel), (std::vector<std::string>{"下载完成：共 1 份 1 页"}));
    EXPECT_EQ(rig.dialog.log.back(), "finished");
    EXPECT_TRUE(rig.worker->LastOutcome().cancelled);
    // The flag is never set again: a later batch stops after its first document.
    rig.worker->DownloadImage("");
    EXPECT_EQ(rig.fetch.urls.size(), 2u);
}

// The failures that end the batch: message, close request, no finished state.
TEST(DownloadBatch, FailuresThatEndTheBatch) {
    // Each case is a served answer for image 1001 and the single message box it must produce.
    struct Case {
        const char* name;
        std::optional<std::string> answer;  // nullopt: the download fails
        const char* text;
        const char* caption;
    };
    // Image 1001 is the first of three items, so each failure must stop the batch before 1002 is
    // requested.
    const Case cases[] = {
        {"download", std::nullopt, "从影像服务器下载文件失败! \n请检查服务器地址配置是否正确!", "错误"},
        {"count 0", MakeAnswer("0", "a.jpg", {"x"}), "从影像服务器下载文件失败! \n影像服务器返回失败信息!",
         "错误"},
        {"count not a number", std::string("n=abc&name=a.jpg&v=1&"),
         "从影像服务器下载文件失败! \n影像服务器返回失败信息!", "错误"},
        {"no name", MakeAnswer("1", "", {"x"}), "解析影像文件名称或版本信息失败，服务器返回信息格式错误!",
         "警告"},
        {"no record size", std::string("n=1&name=a.jpg&v=1&nothing here"), "解析影像文件内容失败!", "错误"},
    };
    // A fresh rig per case keeps boxes, log and URLs apart.
    for (const Case& c : cases) {
        BatchRig rig;
        // Without an answer, 1001 gets no cache path, which is the "download" case.
        if (c.answer) rig.Serve("1001", *c.answer);
        rig.ServePages("1002", 1);
        rig.worker->DownloadImage("A~~1001~~~~A~~1002~~~~end~~~~");
        ASSERT_EQ(rig.dialog.boxes.size(), 1u) << c.name;
        EXPECT_EQ(rig.dialog.boxes[0].text, c.text) << c.name;
        EXPECT_EQ(rig.dialog.boxes[0].caption, c.caption) << c.name;
        // Every failure uses the warning icon, whatever its caption.
        EXPECT_EQ(rig.dialog.boxes[0].icon, viewer::Icon::Warning) << c.name;
        // A failure closes the host instead of showing the finished state.
        EXPECT_EQ(rig.dialog.log.back(), "close host") << c.name;
        EXPECT_FALSE(rig.dialog.Logged("finished")) << c.name;
        EXPECT_EQ(rig.fetch.urls.size(), 1u) << c.name;  // no further document tried
        EXPECT_TRUE(rig.worker->LastOutcome().endedByFailure);
    }
    // An answer that cannot be extracted is kept for a look.
    BatchRig rig;
    // This answer has a count, a name and a version but no page record, so the worker writes it
    // unchanged to TEMP_IMAGE.TXT in the module folder.
    rig.Serve("9999", "n=1&name=a.jpg&v=1&no bars");
    rig.worker->DownloadImage("9999~~~~x~~~~");
    EXPECT_EQ(ReadFile(rig.module / "TEMP_IMAGE.TXT"), "n=1&name=a.jpg&v=1&no bars");
}

// Unlike an empty path, a path to a file that does not exist gives its own message.
TEST(DownloadBatch, TheCacheFileThatCannotBeOpened) {
    BatchRig rig;
    rig.fetch.answers["5555"] = rig.cache / "not-there";
    rig.worker->DownloadImage("5555~~~~x~~~~");
    ASSERT_EQ(rig.dialog.boxes.size(), 1u);
    EXPECT_EQ(rig.dialog.boxes[0].text, "打开本地临时影像文件失败!");
    EXPECT_EQ(rig.dialog.log.back(), "close host");
}

// Documents that end early count with no pages; the batch goes on.
TEST(DownloadBatch, DocumentsThatEndEarlyCountWithoutPages) {
    // A negative count is warned about in the first box, and that document writes no page.
    BatchRig rig;
    rig.Serve("1111", MakeAnswer("-2", "a.jpg", {Picture(1)}));  // negative count: warned, no page
    rig.ServePages("2", 2);
    rig.ServePages("3", 1);
    // Deciphering fails on page 001 of document 2: its page 000 stays on disk, yet the totals
    // count that document with 0 pages.
    rig.libraries.failDecrypt.insert(rig.module / "temp/2001.jpg");  // second page of document 2
    rig.worker->DownloadImage("1111~~~~2~~~~3~~~~end~~~~");

    ASSERT_EQ(rig.dialog.boxes.size(), 2u);
    EXPECT_EQ(rig.dialog.boxes[0].text, "控件调用输入参数不符，控件将定位到最后一页影像文件!");
    EXPECT_EQ(rig.dialog.boxes[0].caption, "警告");
    EXPECT_EQ(rig.dialog.boxes[1].text,
              "解密图像文件[" + (rig.module / "temp/2001.jpg") + "]失败,不能保存影像文件!");
    EXPECT_TRUE(Exists(rig.root / "2000.jpg"));  // the page before the failure stays
    // Neither deciphered copy name is left after the early end.
    EXPECT_FALSE(Exists(rig.module / "temp/2_temp.jpg") || Exists(rig.module / "temp/2_temp1.jpg"));
    EXPECT_TRUE(Exists(rig.root / "3000.jpg"));  // the next document starts
    EXPECT_EQ(rig.dialog.Texts(control::kTotalsLabel),
              (std::vector<std::string>{"下载完成：共 1 份 0 页", "下载完成：共 2 份 0 页",
                                        "下载完成：共 3 份 1 页"}));
    EXPECT_EQ(rig.dialog.log.back(), "finished");
    // Documents 1111 and 2 ended early, and document 3 was written normally.
    EXPECT_EQ(rig.worker->LastOutcome().documentsEndedEarly, 2);
}

// A stamp failure answered No ends the document at that page: the page
// deciphered ahead of it leaves no file, and no deciphered copy stays.
TEST(DownloadBatch, AnswerNoEndsTheDocumentAndThePagePreparedAheadLeavesNothing) {
    // Without the watermark the stamp fails, so each page asks before it is written.
    BatchRig rig;
    fs::remove(rig.module / "orvane.jpg");  // no watermark: every page asks
    rig.ServePages("5", 4);
    // The first question is answered yes and the second no, which ends the document at page 001.
    rig.dialog.answers = {true, false};
    rig.worker->DownloadImage("E~~5~~~~x~~~~");
    // The yes branch copies the deciphered bytes, which here equal Picture(0).
    EXPECT_EQ(ReadFile(rig.root / "E/5000.jpg"), Picture(0));  // yes: the deciphered page
    EXPECT_TRUE(Exists(rig.root / "E/5000.htm"));
    for (const char* name : {"E/5001.jpg", "E/5001.htm", "E/5002.jpg", "E/5002.htm"})
        EXPECT_FALSE(Exists(rig.root / name)) << name;
    int questions = 0;
    // Counts the log lines that begin with "ask ".
    for (const std::string& line : rig.dialog.log) questions += line.rfind("ask ", 0) == 0;
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(Exists(rig.module / "temp/5_temp.jpg") || Exists(rig.module / "temp/5_temp1.jpg"));
    EXPECT_EQ(rig.worker->LastOutcome().documentsEndedEarly, 1);
}

TEST(DownloadBatch, PagesStopAtTheEndOfThePageList) {
    BatchRig rig;
    // Three pages announced, the middle record without size: two page files,
    // named by record (000, 002); pages and links by position.
    std::string answer = "n=3&name=b.jpg&v=1&0|" + std::to_string(Picture(1).size()) + "|" + Picture(1) +
                         "\r\n1|0|\r\n2|" + std::to_string(Picture(2).size()) + "|" + Picture(2) + "\r\n";
    // The middle record has size 0 and gives no page file: the files are named by record (b000,
    // b002), while the HTML pages and links go by position, so b001.htm is the last page and shows
    // b002.jpg.
    rig.Serve("8", answer);
    rig.worker->DownloadImage("D~~8~~~~x~~~~");
    EXPECT_TRUE(rig.dialog.boxes.empty());
    EXPECT_TRUE(Exists(rig.root / "D/b000.jpg"));
    EXPECT_TRUE(Exists(rig.root / "D/b002.jpg"));
    EXPECT_TRUE(Exists(rig.root / "D/b001.htm"));
    EXPECT_FALSE(Exists(rig.root / "D/b002.htm"));
    EXPECT_NE(ReadFile(rig.root / "D/b001.htm").find("src=\"b002.jpg\""), std::string::npos);
    // The page is stored in GBK, so it is converted to UTF-8 before searching for the label text.
    const std::string first = folio::text::GbkToUtf8(ReadFile(rig.root / "D/b000.htm")).value_or("");
    // The last-page link of b000.htm points at b001.htm, the second and last written page.
    EXPECT_NE(first.find("href=\"b001.htm\">末页"), std::string::npos);
    EXPECT_EQ(rig.worker->LastOutcome().pages, 2);
}

// The number ".." goes into the URL unchanged, but the deciphered copy's base turns it into "__".
TEST(DownloadBatch, AnImageNumberIsSentAsItStandsButNamesNoPathOfItsOwn) {
    BatchRig rig;
    rig.Serve("..", MakeAnswer("1", "p.jpg", {Picture(5)}));
    rig.worker->DownloadImage("X~~..~~~~end~~~~");
    EXPECT_EQ(rig.fetch.urls,
              (std::vector<std::string>{"http://images.test/folio/getimage?yxbh=..&pageno=0"}));
    EXPECT_EQ(rig.worker->Viewer().DecryptedCopyBase(), rig.module / "temp/__");
}

// Each ".." folder part becomes "__", so the pages stay under the root.
TEST(DownloadBatch, AFolderPartCannotClimbOutOfTheRoot) {
    BatchRig rig;
    rig.ServePages("6", 1);
    rig.worker->DownloadImage("..~~..~~6~~~~x~~~~");
    EXPECT_TRUE(Exists(rig.root / "__/__/6000.jpg"));
    EXPECT_FALSE(Exists(fs::path(rig.root.path()).parent_path().parent_path() / "6000.jpg"));
}

}  // namespace
}  // namespace folio::download
