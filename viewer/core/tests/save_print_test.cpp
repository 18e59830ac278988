// Saving pages with their HTML pages, and printing, through scripted ports
// and stand-in image libraries.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "folio/text.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

namespace folio::viewer {
namespace {
using namespace testing;
namespace fs = std::filesystem;

// Replaces only the first occurrence; text without `what` comes back unchanged.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The expected file: the fixture's text with the names filled in, in GBK with CR LF.
std::string ExpectedHtml(const std::string& picture, const std::string& first, const std::string& previous,
                         const std::string& next, const std::string& last) {
    // The fixture is read from the html_page.txt file under FOLIO_FIXTURES.
    std::string text = ReadFile(std::string(FOLIO_FIXTURES) + "/viewer/html_page.txt");
    text = Replace(text, "@PICTURE@", picture);
    text = Replace(text, "@FIRST@", first);
    text = Replace(text, "@PREVIOUS@", previous);
    text = Replace(text, "@NEXT@", next);
    text = Replace(text, "@LAST@", last);
    // The text is converted to GBK first, and then every LF gets a CR put in front of it.
    std::string gbk = *folio::text::Utf8ToGbk(text);
    std::string out;
    for (char c : gbk) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The deciphered copies a save makes in the temp folder.
std::vector<std::string> CopiesLeft(const std::string& tempFolder) {
    std::vector<std::string> copies;
    // Matches any name containing "_temp", the pattern PageCopyPath gives the deciphered copies.
    for (const auto& entry : fs::directory_iterator(tempFolder))
        if (entry.path().filename().string().find("_temp") != std::string::npos)
            copies.push_back(entry.path().filename().string());
    return copies;
}

struct SaveRig : Rig {
    // Loads `pages` pictures with grey values 10, 20, 30 and so on, and writes a 4x2 watermark as
    // orvane.jpg. It then clears the log and boxes, so tests see only what the save or print does.
    explicit SaveRig(int pages = 3) {
        std::vector<std::string> data;
        for (int i = 0; i < pages; ++i) data.push_back("DIB 8 6 24 " + std::to_string(10 * (i + 1)));
        Load(MakeAnswer(std::to_string(pages), "ab.tif", data));
        WritePictureFile(module / "orvane.jpg", 4, 2, 24, 255);
        window.log.clear();
        window.boxes.clear();
    }
    TempFolder out;
};

TEST(ViewerSave, ThreePages) {
    SaveRig rig;
    rig.window.dialogTexts.push_back(rig.out.path() + "/");  // one trailing "/" is dropped
    rig.viewer->OnCommand(command::kSave);
    const std::string o = rig.out.path();
    EXPECT_EQ(rig.window.folderTitle, "请选择保存目录路径：");
    for (int i = 0; i < 3; ++i) {
        const std::string n = "ab00" + std::to_string(i);
        // Each 8x6 24-bit page is saved through the fake library at quality 100.
        EXPECT_EQ(ReadFile(o + "/" + n + ".jpg"), "saved 8x6x24 type2 q100") << n;
    }
    // The first and last links are bare names, while previous and next are full paths in the
    // output folder. The first page's previous link points to itself, and so does the last page's
    // next link.
    EXPECT_EQ(ReadFile(o + "/ab000.htm"),
              ExpectedHtml("ab000.jpg", "ab000.htm", o + "/ab000.htm", o + "/ab001.htm", "ab002.htm"));
    EXPECT_EQ(ReadFile(o + "/ab001.htm"),
              ExpectedHtml("ab001.jpg", "ab000.htm", o + "/ab000.htm", o + "/ab002.htm", "ab002.htm"));
    EXPECT_EQ(ReadFile(o + "/ab002.htm"),
              ExpectedHtml("ab002.jpg", "ab000.htm", o + "/ab001.htm", o + "/ab002.htm", "ab002.htm"));
    EXPECT_EQ(rig.viewer->FirstHtmlPage(), o + "/ab000.htm");
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0].text,
              "图像保存成功，请使用下列的HTML文件:" + o +
                  "/ab000.htm浏览图像!\n提示：如在浏览器中图像显示效果较差，请单独打开相应的图像文件");
    EXPECT_EQ(rig.window.boxes[0].caption, "信息");
    EXPECT_EQ(rig.window.boxes[0].icon, Icon::Information);
    // The message pane shows the saving text during the run and the save command's own text
    // afterwards.
    EXPECT_EQ(rig.window.Panes(pane::kMessage),
              (std::vector<std::string>{"正在保存图像到本地目录...", "保存图像"}));
    // The wait cursor is balanced once the save returns.
    EXPECT_EQ(rig.window.waitDepth, 0);
    EXPECT_TRUE(CopiesLeft(rig.module / "temp").empty());  // the deciphered copies are gone
}

TEST(ViewerSave, OnePageLinksToItself) {
    SaveRig rig(1);
    rig.window.dialogTexts.push_back(rig.out.path());
    rig.viewer->OnCommand(command::kSave);
    const std::string o = rig.out.path();
    EXPECT_EQ(ReadFile(o + "/ab000.htm"),
              ExpectedHtml("ab000.jpg", "ab000.htm", o + "/ab000.htm", o + "/ab000.htm", "ab000.htm"));
}

TEST(ViewerSave, ServerNamesAndFoldersBeyondGbkStayReadable) {
    // The server names the document in GBK; the folder's name holds an emoji,
    // which GBK cannot hold: its links go out as percent-encoded UTF-8.
    Rig rig;
    // The document name is given as GBK bytes, and the files are expected under the UTF-8 form
    // held in `page`.
    rig.Load(MakeAnswer("2", "\xB5\xDA\xD2\xBB\xD2\xB3.tif", {"DIB 8 6 24 10", "DIB 8 6 24 20"}));
    WritePictureFile(rig.module / "orvane.jpg", 4, 2, 24, 255);
    TempFolder out;
    const std::string folder = out.path() + "/图\xF0\x9F\x98\x80";
    fs::create_directory(folder);
    rig.window.dialogTexts.push_back(folder);
    rig.viewer->OnCommand(command::kSave);
    const std::string page = "第一页";
    ASSERT_TRUE(Exists(folder + "/" + page + "000.jpg"));
    // Links percent-encode the folder bytes that GBK cannot hold. The characters GBK can hold stay
    // as they are.
    const std::string link = out.path() + "/图%F0%9F%98%80/" + page;
    EXPECT_EQ(ReadFile(folder + "/" + page + "001.htm"),
              ExpectedHtml(page + "001.jpg", page + "000.htm", link + "000.htm", link + "001.htm",
                           page + "001.htm"));
}

TEST(ViewerSave, CancelWritesNothing) {
    SaveRig rig;
    // Cancelling the folder dialog shows no box and writes nothing. The message pane still ends on
    // the save text.
    rig.window.dialogTexts.push_back(std::nullopt);
    rig.viewer->OnCommand(command::kSave);
    EXPECT_TRUE(rig.window.boxes.empty());
    EXPECT_TRUE(fs::is_empty(rig.out.path()));
    EXPECT_EQ(rig.window.panes[pane::kMessage], "保存图像");
}

TEST(ViewerSave, DecipheringFailureStopsTheSave) {
    SaveRig rig(5);
    const std::string source = rig.module / "temp/ab002.tif";
    rig.libraries.failDecrypt.insert(source);
    rig.window.dialogTexts.push_back(rig.out.path());
    // Pages 0 and 1 are complete, and page 2 and later have neither a picture nor an HTML page.
    // One box with an empty caption names the source that failed.
    rig.viewer->OnCommand(command::kSave);
    const std::string o = rig.out.path();
    EXPECT_TRUE(Exists(o + "/ab000.jpg") && Exists(o + "/ab000.htm"));
    EXPECT_TRUE(Exists(o + "/ab001.jpg") && Exists(o + "/ab001.htm"));
    EXPECT_FALSE(Exists(o + "/ab002.jpg") || Exists(o + "/ab002.htm"));
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0].text, "解密图像文件[" + source + "]失败,不能保存影像文件!");
    EXPECT_EQ(rig.window.boxes[0].caption, "");
    EXPECT_EQ(rig.window.waitDepth, 0);
    // Page 3 was deciphered ahead while page 2 was on its turn: nothing of it stays.
    EXPECT_FALSE(Exists(o + "/ab003.jpg") || Exists(o + "/ab003.htm"));
    EXPECT_TRUE(CopiesLeft(rig.module / "temp").empty());
}

TEST(ViewerSave, WithoutWatermarkThePageIsCopiedAsItIs) {
    SaveRig rig;
    fs::remove(rig.module / "orvane.jpg");
    rig.window.dialogTexts.push_back(rig.out.path());
    rig.viewer->OnCommand(command::kSave);
    // Without orvane.jpg, the saved picture holds the page's bytes as loaded rather than a
    // re-encoded picture.
    EXPECT_EQ(ReadFile(rig.out / "ab001.jpg"), "DIB 8 6 24 20");
    EXPECT_EQ(rig.window.boxes.size(), 1u);  // the success message
}

TEST(ViewerSave, FilesThatCannotBeWrittenAreReported) {
    {
        SaveRig rig;
        // A failing picture save names that .jpg and writes no HTML page for it.
        rig.libraries.failSave = true;
        rig.window.dialogTexts.push_back(rig.out.path());
        rig.viewer->OnCommand(command::kSave);
        ASSERT_EQ(rig.window.boxes.size(), 1u);
        EXPECT_EQ(rig.window.boxes[0].text,
                  "写入文件[" + rig.out.path() + "/ab000.jpg]失败,不能保存影像文件!");
        EXPECT_FALSE(Exists(rig.out / "ab000.htm"));
    }
    {
        SaveRig rig;
        // The directory makes the HTML write fail, and the save stops before page 2's picture.
        fs::create_directory(rig.out / "ab001.htm");  // an HTML page that cannot be created
        rig.window.dialogTexts.push_back(rig.out.path());
        rig.viewer->OnCommand(command::kSave);
        ASSERT_EQ(rig.window.boxes.size(), 1u);
        EXPECT_EQ(rig.window.boxes[0].text,
                  "写入文件[" + rig.out.path() + "/ab001.htm]失败,不能保存影像文件!");
        EXPECT_FALSE(Exists(rig.out / "ab002.jpg"));
    }
}

TEST(ViewerSave, OnlyPagesInTheListAreSaved) {
    // Four records announced, the third one empty: three pages are saved and
    // the last link names the third HTML page.
    Rig rig;
    rig.Load(MakeAnswer("4", "ab.tif", {"DIB 2 2 24 1", "DIB 2 2 24 2", "", "DIB 2 2 24 4"}));
    TempFolder out;
    rig.window.dialogTexts.push_back(out.path());
    rig.viewer->OnCommand(command::kSave);
    const std::string o = out.path();
    // The empty record is skipped. HTML pages are numbered by saved position, but pictures keep
    // their list names, so ab002.htm shows ab003.jpg.
    EXPECT_EQ(ReadFile(o + "/ab002.htm"),
              ExpectedHtml("ab003.jpg", "ab000.htm", o + "/ab001.htm", o + "/ab002.htm", "ab002.htm"));
    EXPECT_FALSE(Exists(o + "/ab003.htm"));
}

TEST(ViewerPrint, StampedPageGoesToThePrintFile) {
    SaveRig rig;
    rig.viewer->OnCommand(command::kPrint);
    const std::string printFile = rig.module / "print/TEMP_OUT_IMAGE.TIF";
    // With a watermark, the stamped page is saved to print/TEMP_OUT_IMAGE.TIF in the module folder
    // and handed to the shell.
    EXPECT_EQ(rig.shell.printed, std::vector<std::string>{printFile});
    EXPECT_EQ(rig.viewer->PrintTempFile(), printFile);
    EXPECT_EQ(ReadFile(printFile), "saved 8x6x24 type2 q100");
    EXPECT_EQ(rig.window.panes[pane::kMessage], "打印图像");

    // Printing again replaces the file; clearing the document removes it.
    rig.viewer->OnCommand(command::kPrint);
    EXPECT_EQ(rig.shell.printed.size(), 2u);
    // ClearDocument deletes the print file.
    rig.viewer->ClearDocument();
    EXPECT_FALSE(Exists(printFile));
}

TEST(ViewerPrint, WithoutWatermarkTheShownFileIsPrinted) {
    SaveRig rig;
    fs::remove(rig.module / "orvane.jpg");
    rig.viewer->OnCommand(command::kPrint);
    // Without a watermark, the shown copy temp/4711.tif is printed directly and no print file is
    // made.
    EXPECT_EQ(rig.shell.printed, std::vector<std::string>{rig.module / "temp/4711.tif"});
    EXPECT_FALSE(Exists(rig.module / "print/TEMP_OUT_IMAGE.TIF"));
}

TEST(ViewerPrint, PrintFileThatCannotBeWritten) {
    SaveRig rig;
    rig.libraries.failSave = true;
    // A failed save means nothing goes to the shell. One error box names the print file.
    rig.viewer->OnCommand(command::kPrint);
    EXPECT_TRUE(rig.shell.printed.empty());
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0].text, "生成临时打印文件失败，不能打印图像!\n如已打开临时图像[" +
                                            rig.module.path() + "/print/TEMP_OUT_IMAGE.TIF],请关闭!");
    EXPECT_EQ(rig.window.boxes[0].caption, "错误");
}

TEST(ViewerPrint, PrintCommandSetting) {
    // The setting is split on spaces and empty pieces are dropped, so the double space gives no
    // empty argument.
    setenv("FOLIO_PRINT_COMMAND", "lp -d  office", 1);
    EXPECT_EQ(DesktopShell().PrintCommand(), (std::vector<std::string>{"lp", "-d", "office"}));
    unsetenv("FOLIO_PRINT_COMMAND");
    // After unsetenv, the command falls back to plain lp.
    EXPECT_EQ(DesktopShell().PrintCommand(), std::vector<std::string>{"lp"});
}

}  // namespace
}  // namespace folio::viewer
