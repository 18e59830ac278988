// The page writer: names, the HTML pages byte for byte, links, the index
// page, the stamp question, progress and the dialog's current-file label.
#include <gtest/gtest.h>

#include "download/page_writer.hpp"
#include "download/texts.hpp"
#include "fake_dialog.hpp"
#include "fakes.hpp"
#include "folio/handle.hpp"
#include "viewer/messages.hpp"
#include "viewer/watermark.hpp"

namespace folio::download {
namespace {
using testing::FakeDialog;
using viewer::testing::Exists;
using viewer::testing::FakeLibraries;
using viewer::testing::ReadFile;
using viewer::testing::TempFolder;
using viewer::testing::WritePictureFile;

const std::string kFixtures = std::string(FOLIO_FIXTURES) + "/download/";

TEST(PageWriterNames, NumberedAndPictureNames) {
    EXPECT_EQ(NumberedName("1001", 0, ".htm"), "1001000.htm");
    EXPECT_EQ(NumberedName("ab", 12, ".htm"), "ab012.htm");
    EXPECT_EQ(NumberedName("ab", 1000, ".jpg"), "ab1000.jpg");
    EXPECT_EQ(PictureName("ab000.tif"), "ab000.jpg");
    EXPECT_EQ(PictureName("a000.b.tif"), "a000.b.jpg");  // only the text behind the last "."
}

TEST(PageWriterHtml, PageBytesMatchTheTemplatesInGbkWithCrLf) {
    // Made from the templates' published lines by make.sh (printf, sed, iconv).
    EXPECT_EQ(PageHtmlBytes("1001000.htm", "1001000.htm", "1001001.htm", "1001004.htm", "1001000.jpg"),
              ReadFile(kFixtures + "page_000_of_5.htm"));
}

// One document's pages written through the writer over the fake libraries.
struct PageRig {
    PageRig() {
        WritePictureFile(module / "orvane.jpg", 4, 2, 24, 0);
        libraries = fake.Make();
        std::filesystem::create_directories(temp.path() + "/A01");
        job.documentFolder = temp / "A01";
        job.name = {"1001", "tif"};
        job.tempFolder = temp.path();
        job.listLength = 3;
    }
    PageResult Write(int k, int count) {
        job.pageIndex = k;
        job.pageCount = count;
        job.pageFile = NumberedName("1001", k, ".tif");
        if (!Exists(temp / job.pageFile)) WritePictureFile(temp / job.pageFile, 8, 6, 24, 200);
        // Prepared as the document's run prepares it; a failing stamp is a missing watermark.
        viewer::PreparedPage page = viewer::PreparePage(libraries, temp / job.pageFile, decryptedCopy,
                                                        module / (stampWorks ? "orvane.jpg" : "none.jpg"));
        PageWriterTools tools{libraries, [this](viewer::BlendError error) { blendErrors.push_back(error); }};
        return WritePage(job, page, dialog, tools, &writeFailures);
    }
    TempFolder module, temp;
    FakeLibraries fake;
    viewer::ImageLibraries libraries;
    FakeDialog dialog;
    PageJob job;
    std::string decryptedCopy = temp / "1001_temp.tif";
    bool stampWorks = true;
    int writeFailures = 0;
    std::vector<viewer::BlendError> blendErrors;
};

TEST(PageWriter, FirstPageWritesPictureHtmlAndIndexPage) {
    PageRig rig;
    rig.dialog.position = 0;
    for (int k = 0; k < 5; ++k) ASSERT_EQ(rig.Write(k, 5), PageResult::Written);
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001000.jpg"), "saved 8x6x24 type2 q80");
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001000.htm"), ReadFile(kFixtures + "page_000_of_5.htm"));
    EXPECT_EQ(ReadFile(rig.temp / "A01.html"), ReadFile(kFixtures + "index_A01.html"));
    EXPECT_FALSE(Exists(rig.temp / "A01/1001001.html"));  // one index page only
    // Middle and last pages link to their neighbours; the last one to itself as next.
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001002.htm"),
              PageHtmlBytes("1001000.htm", "1001001.htm", "1001003.htm", "1001004.htm", "1001002.jpg"));
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001004.htm"),
              PageHtmlBytes("1001000.htm", "1001003.htm", "1001004.htm", "1001004.htm", "1001004.jpg"));
    // (100 / 2) / 5 = 10 per page; each page named in the dialog.
    EXPECT_EQ(rig.dialog.positions, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(rig.dialog.Texts(control::kCurrentFileLabel).back(), "1001004.jpg  来自 影像服务器");
    EXPECT_TRUE(rig.dialog.boxes.empty());
}

TEST(PageWriter, SinglePageLinksToItselfAndTheStepIsIntegerArithmetic) {
    PageRig rig;
    rig.job.listLength = 4;  // 100 / 3 = 33 per document
    rig.dialog.position = 0;
    ASSERT_EQ(rig.Write(0, 1), PageResult::Written);
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001000.htm"),
              PageHtmlBytes("1001000.htm", "1001000.htm", "1001000.htm", "1001000.htm", "1001000.jpg"));
    EXPECT_EQ(rig.dialog.position, 33);
    // A 3-page document in a batch of 2: 16, 32, 48.
    PageRig three;
    three.dialog.position = 0;
    for (int k = 0; k < 3; ++k) three.Write(k, 3);
    EXPECT_EQ(three.dialog.positions, (std::vector<int>{16, 32, 48}));
}

TEST(PageWriter, StampFailureAskedYesWritesTheDecipheredPageNoEndsTheDocument) {
    PageRig rig;
    rig.stampWorks = false;
    rig.dialog.answers = {true, false};
    ASSERT_EQ(rig.Write(0, 2), PageResult::Written);
    EXPECT_EQ(ReadFile(rig.temp / "A01/1001000.jpg"), ReadFile(rig.temp / "1001000.tif"));  // unstamped bytes
    EXPECT_TRUE(Exists(rig.temp / "A01/1001000.htm"));
    EXPECT_EQ(rig.dialog.log.front(), "ask 提示: 增加图像水印失败, 是否以原图输出? -> yes");

    ASSERT_EQ(rig.Write(1, 2), PageResult::EndDocument);
    EXPECT_FALSE(Exists(rig.temp / "A01/1001001.jpg"));
    EXPECT_FALSE(Exists(rig.temp / "A01/1001001.htm"));
    EXPECT_TRUE(Exists(rig.decryptedCopy));  // the copy is left to the document's run
    EXPECT_EQ(rig.dialog.Texts(control::kCurrentFileLabel).size(), 1u);
}

TEST(PageWriter, DecipherFailureIsToldAndWritesNothing) {
    PageRig rig;
    rig.fake.failDecrypt.insert(rig.temp / "1001000.tif");
    ASSERT_EQ(rig.Write(0, 1), PageResult::EndDocument);
    ASSERT_EQ(rig.dialog.boxes.size(), 1u);
    EXPECT_EQ(rig.dialog.boxes[0].text,
              "解密图像文件[" + (rig.temp / "1001000.tif") + "]失败,不能保存影像文件!");
    EXPECT_EQ(rig.dialog.boxes[0].caption, "");
    EXPECT_EQ(rig.dialog.boxes[0].icon, viewer::Icon::None);
    EXPECT_FALSE(Exists(rig.temp / "A01/1001000.htm") || Exists(rig.temp / "A01/1001000.jpg"));
    EXPECT_EQ(rig.dialog.log.size(), 1u);  // the box only: no question, no progress
}

TEST(PageWriter, FilesThatCannotBeWrittenAreToldAndThePageGoesOn) {
    PageRig rig;
    rig.job.documentFolder = rig.temp / "missing";  // no such folder
    rig.dialog.position = 0;
    ASSERT_EQ(rig.Write(0, 2), PageResult::Written);
    // The picture and the page HTML cannot be made; the index page beside the folder can.
    EXPECT_EQ(rig.writeFailures, 2);
    ASSERT_EQ(rig.dialog.boxes.size(), 2u);
    EXPECT_EQ(rig.dialog.boxes[0].text, "写入文件[" + (rig.temp / "missing/1001000.jpg") + "]失败!");
    EXPECT_EQ(rig.dialog.boxes[1].text, "写入文件[" + (rig.temp / "missing/1001000.htm") + "]失败!");
    EXPECT_EQ(rig.dialog.boxes[1].caption, "错误");
    EXPECT_TRUE(Exists(rig.temp / "missing.html"));
    EXPECT_EQ(rig.dialog.position, 25);  // the bar still advances
}

}  // namespace
}  // namespace folio::download
