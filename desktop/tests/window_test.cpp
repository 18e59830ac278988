// The three windows under QTest (offscreen): menus and toolbar, the settings
// window's checks and live values, the PDF window's job and its build.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "main_window.hpp"
#include "option_window.hpp"
#include "pdf_window.hpp"
#include "ports.hpp"
#include "test_support.hpp"
#include "texts.hpp"

using namespace picdesk;

namespace {

// Answers every dialog and remembers what was shown.
class FakeDialogs : public DialogPort {
  public:
    // Each kind of message is stored with its own prefix, so one list shows both the order and the
    // kind of everything shown.
    void Warn(QWidget*, const QString& text) override { shown << "warn:" + text; }
    void Inform(QWidget*, const QString& text) override { shown << "info:" + text; }
    void Plain(QWidget*, const QString& text) override { shown << "plain:" + text; }
    void Error(QWidget*, const QString& text) override { shown << "error:" + text; }
    // An empty `folder` plays the part of a cancelled picker.
    QString PickFolder(QWidget*, const QString& title) override {
        shown << "folder:" + title;
        return folder;
    }
    // Returns `files` as set; the window keeps only the first, as the pictures test shows.
    QStringList PickFiles(QWidget*, const QString& filter) override {
        lastFilter = filter;
        return files;
    }
    void Beep() override { ++beeps; }

    // Every dialog shown, in order, as prefix and text.
    QStringList shown;
    QString folder;
    QStringList files;
    QString lastFilter;
    int beeps = 0;
};

// Whole file with its newlines, used to prove a step left the config untouched.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QStringList Labels(QListWidget* list) {
    QStringList labels;
    for (int i = 0; i < list->count(); ++i) labels << list->item(i)->text();
    return labels;
}

}  // namespace

// QtTest calls init before and cleanup after each slot below, so every test gets a new folder,
// config path, fake dialogs and, once built, application.
class WindowTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<testing::ScratchFolder> dir;
    std::unique_ptr<DesktopApp> app;
    FakeDialogs dialogs;
    std::string config;

    // Height 300 with width 0, grey on, and both folders inside the scratch folder; the name goes
    // in as given, so tests can write blanks only.
    void WriteConfig(const QString& name) {
        std::ofstream(config) << "[PIC]\nWidth=0\nHeight=300\nQuality=70\nGray=1\nPicPath=" << (*dir / "pics")
                              << "\nMaxSize=100\n[PDF]\nLeft=10\nTop=10\nPad=10\nPdfFileName="
                              << name.toStdString() << "\nPdfFilePath=" << (*dir / "pdf") << "\n";
    }

  private slots:
    void init() {
        dir = std::make_unique<testing::ScratchFolder>();
        config = *dir / "Config.ini";
        // Assigning a fresh object clears what the previous test recorded while keeping the
        // address handed to SetDialogs.
        dialogs = FakeDialogs();
        SetDialogs(&dialogs);
    }
    // The application goes first, while its dialog port and its config folder still exist.
    void cleanup() {
        app.reset();
        SetDialogs(nullptr);
        dir.reset();
    }

    // No config exists yet, so the fields show the same defaults the settings tests expect in the
    // new file.
    void firstStartCreatesTheSettingsFile() {
        app = std::make_unique<DesktopApp>(config);
        QVERIFY(testing::Exists(config));
        OptionWindow& o = app->options();
        QCOMPARE(o.tbQrt->value(), 0);
        QCOMPARE(o.lblQA->text(), QString("0"));
        QVERIFY(o.chkGray->isChecked());
        QCOMPARE(o.edtPicMaxSize->text(), QString("100"));
        QCOMPARE(o.edtPdfFileName->text(), QString("文件"));
        QVERIFY(o.edtPicPath->isReadOnly());
        QVERIFY(!o.edtPdfGap->isVisibleTo(&o));
        QCOMPARE(o.tabs->tabText(0), QString("图片压缩"));
        QCOMPARE(o.tabs->tabText(1), QString("PDF生成"));
        QCOMPARE(o.windowTitle(), QString("系统设置"));
    }

    // Both the toolbar button and the menu action open each window; SpeedButtonFunction with an
    // unknown number must leave everything as it is.
    void mainWindowMenuAndToolbarOpenTheWindows() {
        app = std::make_unique<DesktopApp>(config);
        MainWindow& m = app->main();
        m.show();
        QCOMPARE(m.windowTitle(), texts::kProductTitle);
        QCOMPARE(m.mOperation->text(), QString("新建资料"));
        QCOMPARE(m.About->text(), QString("系统设置"));
        QCOMPARE(m.N1->text(), QString("退出"));
        QCOMPARE(m.SBT2->toolTip(), QString("转成PDF"));
        QCOMPARE(m.SBT1SBT3->toolTip(), QString("关于"));
        QCOMPARE(m.menuBar()->actions().size(), 3);

        QTest::mouseClick(m.SBT1SBT3, Qt::LeftButton);
        QVERIFY(app->options().isVisible());
        app->options().cancelButton->click();
        QVERIFY(!app->options().isVisible());
        m.About->trigger();
        QVERIFY(app->options().isVisible());

        QTest::mouseClick(m.SBT2, Qt::LeftButton);
        QVERIFY(app->pdf().isVisible());
        app->pdf().close();  // its own close button only hides it
        QVERIFY(!app->pdf().isVisible());
        m.mOperation->trigger();
        QVERIFY(app->pdf().isVisible());

        m.SpeedButtonFunction(7);  // other numbers do nothing
        m.N1->trigger();
        QVERIFY(!m.isVisible());
    }

    // Of the seven keys, 'a', 'x' and '.' are refused with one beep each, giving 3; Backspace
    // edits without a beep.
    void numberFieldsTakeDigitsAndMinusOnly() {
        app = std::make_unique<DesktopApp>(config);
        QLineEdit* width = app->options().edtPicWidth;
        width->clear();
        QTest::keyClicks(width, "1a2-x.3");
        QCOMPARE(width->text(), QString("12-3"));
        QCOMPARE(dialogs.beeps, 3);
        QTest::keyClick(width, Qt::Key_Backspace);
        QCOMPARE(width->text(), QString("12-"));
        QCOMPARE(dialogs.beeps, 3);
        // The file name field is free text.
        QTest::keyClicks(app->options().edtPdfFileName, "a.b");
        QCOMPARE(dialogs.beeps, 3);
    }

    // Each row names a field by object name, its bad text, the expected warning and the tab that
    // holds the field.
    void okChecksTheFieldsInOrder_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tab");
        QTest::newRow("empty width") << "edtPicWidth"
                                     << "" << texts::kBadWidth << 0;
        QTest::newRow("minus height") << "edtPicHeight"
                                      << "-" << texts::kBadHeight << 0;
        QTest::newRow("max size") << "edtPicMaxSize"
                                  << "1-2" << texts::kBadMaxSize << 0;
        QTest::newRow("left") << "edtPdfleft"
                              << "" << texts::kBadLeft << 1;
        QTest::newRow("top") << "edtPdfTop"
                             << "--" << texts::kBadTop << 1;
    }
    void okChecksTheFieldsInOrder() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, tab);
        app = std::make_unique<DesktopApp>(config);
        OptionWindow& o = app->options();
        const std::string before = ReadText(config);
        o.show();
        // Starting on the other tab shows that OK switches to the tab of the faulty field.
        o.tabs->setCurrentIndex(1 - tab);
        auto* edit = o.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setText(text);
        // A negative Top is filled in for the other rows, so a valid negative value sits in the
        // form while another field fails.
        o.edtPdfTop->setText(field == "edtPdfTop" ? text : "-5");
        o.okButton->click();
        QCOMPARE(dialogs.shown, QStringList{"warn:" + message});
        QCOMPARE(o.tabs->currentIndex(), tab);
        QVERIFY(o.isVisible());
        QCOMPARE(o.focusWidget(), edit);
        // Exactly one warning, the window stays open with focus on the field, and nothing is
        // written.
        QCOMPARE(ReadText(config), before);
    }

    // bsSkinSpeedButton2 picks the picture folder and bsSkinSpeedButton1 the PDF folder; an empty
    // answer leaves the field at DefaultFolder.
    void okSavesAndCancelKeepsTypedValuesLive() {
        app = std::make_unique<DesktopApp>(config);
        OptionWindow& o = app->options();
        o.show();
        o.edtPdfTop->setText("-5");
        o.tbQrt->setValue(42);
        QCOMPARE(o.lblQA->text(), QString("42"));
        dialogs.folder = "/srv/图片";
        QTest::mouseClick(o.findChild<QToolButton*>("bsSkinSpeedButton2"), Qt::LeftButton);
        QCOMPARE(o.edtPicPath->text(), QString("/srv/图片"));
        dialogs.folder.clear();  // cancelling the picker keeps the field
        QTest::mouseClick(o.findChild<QToolButton*>("bsSkinSpeedButton1"), Qt::LeftButton);
        QCOMPARE(o.edtPdfPath->text(), QString::fromStdString(DefaultFolder()));
        QCOMPARE(dialogs.shown, (QStringList{"folder:请指定文件夹", "folder:请指定文件夹"}));
        o.okButton->click();
        QVERIFY(!o.isVisible());
        auto saved = LoadSettings(config);
        QVERIFY(saved);
        QCOMPARE(saved->pdfTop, -5);
        QCOMPARE(saved->quality, 42);
        QCOMPARE(saved->picPath, std::string("/srv/图片"));

        const std::string before = ReadText(config);
        o.show();
        o.edtPicMaxSize->setText("7");
        o.cancelButton->click();
        QVERIFY(!o.isVisible());
        QCOMPARE(ReadText(config), before);
        // Cancel writes nothing, yet CheckedFields still returns the typed 7, so typed values stay
        // live for the next build.
        QCOMPARE(o.CheckedFields()->maxSize, 7);  // the next build uses it
    }

    // SpeedButtonFunction(4) opens the PDF window with one empty page; delete, move up and add
    // picture each warn once while no page is selected.
    void pdfJobPagesAndPictures() {
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        app->main().SpeedButtonFunction(4);
        QCOMPARE(Labels(p.lsPage), QStringList{"第1页"});
        QCOMPARE(p.pagePictures(), QStringList{QString()});

        // Nothing selected yet.
        p.btnDelPage->click();
        p.btnUp->click();
        p.btnPic->click();
        QCOMPARE(dialogs.shown, QStringList(3, "warn:请选择页数！"));

        p.benAddPage->click();
        p.benAddPage->click();
        QCOMPARE(Labels(p.lsPage), (QStringList{"第1页", "第2页", "第3页"}));
        // Adding a page selects it, so the last of three pages is row 2.
        QCOMPARE(p.lsPage->currentRow(), 2);
        for (int i = 0; i < 3; ++i) {
            p.lsPage->setCurrentRow(i);
            dialogs.files = QStringList{QString("/pictures/%1.jpg").arg(i + 1), "/pictures/ignored.jpg"};
            p.btnPic->click();
        }
        QVERIFY(dialogs.lastFilter.startsWith(
            "支持的所有图片格式 (*.jpg *.gif *.bmp *.tif *.emf *.wmf *.ico *.png)"));
        QCOMPARE(p.pagePictures(), (QStringList{"/pictures/1.jpg", "/pictures/2.jpg", "/pictures/3.jpg"}));

        p.lsPage->setCurrentRow(0);
        p.btnUp->click();  // first page: nothing happens
        // Moving down swaps the pictures of rows 0 and 1 and moves the selection with them to row
        // 1.
        p.btnDown->click();
        QCOMPARE(p.pagePictures(), (QStringList{"/pictures/2.jpg", "/pictures/1.jpg", "/pictures/3.jpg"}));
        QCOMPARE(p.lsPage->currentRow(), 1);
        p.lsPage->setCurrentRow(2);
        p.btnDown->click();  // last page: nothing happens
        QCOMPARE(p.lsPage->currentRow(), 2);

        // Deleting page 2 of 3: labels stay consecutive, the third picture moves up.
        p.lsPage->setCurrentRow(1);
        p.btnDelPage->click();
        QCOMPARE(Labels(p.lsPage), (QStringList{"第1页", "第2页"}));
        QCOMPARE(p.pagePictures(), (QStringList{"/pictures/2.jpg", "/pictures/3.jpg"}));

        // Showing it again while visible keeps the job; after hiding it starts anew.
        app->main().mOperation->trigger();
        QCOMPARE(p.pagePictures().size(), 2);
        p.btnExit->click();
        QVERIFY(!p.isVisible());
        app->main().mOperation->trigger();
        QCOMPARE(p.pagePictures(), QStringList{QString()});
        QCOMPARE(Labels(p.lsPage), QStringList{"第1页"});
    }

    // JPEG and BMP previews are scaled to fill the label; a file named .png that holds no picture
    // leaves the preview empty instead of keeping the BMP.
    void previewShowsJpgAndBmpStretched() {
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        p.show();
        testing::WriteJpeg(*dir / "wide.jpg", testing::SmoothPicture(400, 100));
        QImage bmp(20, 20, QImage::Format_RGB32);
        bmp.fill(Qt::red);
        bmp.save(QString::fromStdString(*dir / "red.bmp"));
        std::ofstream(*dir / "x.png") << "png";
        p.lsPage->setCurrentRow(0);
        const struct {
            std::string file;
            bool shown;
        } cases[] = {{"wide.jpg", true}, {"red.bmp", true}, {"x.png", false}};
        for (const auto& c : cases) {
            dialogs.files = QStringList{QString::fromStdString(*dir / c.file)};
            p.btnPic->click();
            const QPixmap shown = p.Image1->pixmap();
            QCOMPARE(!shown.isNull(), c.shown);
            if (c.shown) QCOMPARE(shown.size(), p.Image1->contentsRect().size());
        }
    }

    // With Height 300 and grey on, 800x600 becomes 800 * 300 / 600 = 400 by 300 and 600x900
    // becomes 200 by 300, both grey.
    void buildWritesThePdfAndHidesTheWindow() {
        WriteConfig("申报");
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        testing::WriteJpeg(*dir / "a.jpg", testing::SmoothPicture(800, 600));
        testing::WriteJpeg(*dir / "b.jpg", testing::NoisyPicture(600, 900));
        app->main().SpeedButtonFunction(4);
        p.lsPage->setCurrentRow(0);
        dialogs.files = QStringList{QString::fromStdString(*dir / "a.jpg")};
        p.btnPic->click();
        p.benAddPage->click();
        dialogs.files = QStringList{QString::fromStdString(*dir / "b.jpg")};
        p.btnPic->click();
        QVERIFY(!p.bsSkinGauge1->isVisibleTo(&p));
        p.btnOK->click();
        const QString folder = QString::fromStdString(*dir / "pdf");
        QCOMPARE(dialogs.shown, QStringList{"info:生成的文件已经保存在" + folder + "/中！"});
        QVERIFY(!p.isVisible());
        QVERIFY(p.bsSkinGauge1->isVisibleTo(&p));
        // The gauge appears only once the build runs and ends at 2, one step per page.
        QCOMPARE(p.bsSkinGauge1->value(), 2);
        const std::string pdf = *dir / "pdf/申报.pdf";
        QCOMPARE(testing::Run("qpdf --check " + testing::Quote(pdf)), 0);
        std::string images;
        testing::Run("pdfimages -list " + testing::Quote(pdf), &images);
        QVERIFY2(images.find(" 400   300  gray") != std::string::npos, images.c_str());
        QVERIFY2(images.find(" 200   300  gray") != std::string::npos, images.c_str());
        // The picture folder is still empty after the build, so no compressed picture is left
        // behind there.
        QVERIFY(std::filesystem::is_empty(*dir / "pics"));
    }

    // A name of blanks only is refused and opens the settings on the PDF tab with the name field
    // focused.
    void buildRefusals() {
        WriteConfig("   ");
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        p.show();
        p.btnOK->click();
        QCOMPARE(dialogs.shown, QStringList{"warn:请输入文件名称！"});
        QVERIFY(app->options().isVisible());
        QCOMPARE(app->options().tabs->currentIndex(), 1);
        QCOMPARE(app->options().focusWidget(), app->options().edtPdfFileName);

        // The typed name counts at once without pressing OK; deleting the only page leaves no
        // picture, which is refused next.
        app->options().edtPdfFileName->setText("x");
        p.lsPage->setCurrentRow(0);
        p.btnDelPage->click();
        dialogs.shown.clear();
        p.btnOK->click();
        QCOMPARE(dialogs.shown, QStringList{"warn:未导入图片！"});
    }

    // A page without a picture makes the PDF library fail; its code is shown as a plain message
    // while the window, its two pages and the absence of a file all stay.
    void libraryErrorKeepsTheProgramAndTheJob() {
        WriteConfig("文件");
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        testing::WriteJpeg(*dir / "a.jpg", testing::SmoothPicture(100, 100));
        p.show();
        p.lsPage->setCurrentRow(0);
        dialogs.files = QStringList{QString::fromStdString(*dir / "a.jpg")};
        p.btnPic->click();
        p.benAddPage->click();  // page 2 has no picture
        p.btnOK->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(QRegularExpression("^plain:ERROR: \\d+-\\d+$").match(dialogs.shown[0]).hasMatch(),
                 qPrintable(dialogs.shown[0]));
        QVERIFY(p.isVisible());
        QCOMPARE(p.pagePictures().size(), 2);
        QVERIFY(!testing::Exists(*dir / "pdf/文件.pdf"));

        // The user mends the page and builds again.
        dialogs.shown.clear();
        p.lsPage->setCurrentRow(1);
        // dialogs.files still holds a.jpg, so page 2 gets the same picture.
        p.btnPic->click();
        p.btnOK->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].startsWith("info:"));
        QVERIFY(testing::Exists(*dir / "pdf/文件.pdf"));
    }

    // A .jpg file that is not a JPEG stops the build with an error dialog and writes no PDF.
    void compressionErrorIsShownAndStopsTheBuild() {
        WriteConfig("文件");
        app = std::make_unique<DesktopApp>(config);
        PdfWindow& p = app->pdf();
        std::ofstream(*dir / "fake.jpg") << "not a jpeg";
        p.show();
        p.lsPage->setCurrentRow(0);
        dialogs.files = QStringList{QString::fromStdString(*dir / "fake.jpg")};
        p.btnPic->click();
        p.btnOK->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].startsWith("error:"));
        QVERIFY(p.isVisible());
        QVERIFY(!testing::Exists(*dir / "pdf/文件.pdf"));
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class lives in this file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
