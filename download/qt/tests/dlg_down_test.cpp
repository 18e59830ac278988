// The progress dialog and the control under QTest (offscreen): layout and
// states, the animation, the buttons, cancel during a batch, a failure that
// closes the host, and bstrFilePath; batches run against folio-imaged.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "download/config.hpp"
#include "download/download_worker.hpp"
#include "download/qt/dlg_down.hpp"
#include "download/qt/folio_get.hpp"
#include "download/texts.hpp"
#include "fakes.hpp"
#include "folio/qt/message_box.hpp"
#include "image_server.hpp"

using namespace folio::download;
using namespace folio::download::qt;
using folio::imageserver::testing::ImageServer;
using folio::viewer::testing::FakeShell;
using folio::viewer::testing::TempFolder;
using folio::viewer::testing::WriteFile;

namespace {

// Any other widget gives an empty string, so a wrong control id fails the comparison instead of
// crashing.
QString Text(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    return {};
}

// A host window with the control in it, its module folder naming the server.
struct Page {
    // The watermark and config.ini are written before the control is built, because its
    // constructor derives the viewer settings from the module folder.
    explicit Page(const std::string& serverBase) {
        std::filesystem::copy_file(std::string(FOLIO_BIN_DIR) + "/orvane.jpg", module / "orvane.jpg");
        WriteFile(module / "config.ini", "[ConfigInfo]\nUrlLink=" + serverBase + "\n");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.path()));
        FolioGet::Options options;
        options.moduleFolder = module.path();
        options.imageRoot = root.path() + "/";
        options.shell = &shell;
        // Only the shell is faked, so opened folders are recorded; fetch stays null and the
        // control builds its own real fetch.
        control = new FolioGet(options, &host);
        // Set before show, so showEvent keeps this host instead of choosing window() itself.
        control->SetHostWindow(&host);
        host.resize(control->sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    QWidget* Control(int id) { return control->Dialog().Control(id); }
    // Declared before host, so host is destroyed first and deletes the control while the FakeShell
    // and folders it uses still exist.
    TempFolder module, cache, root;
    FakeShell shell;
    QWidget host;
    FolioGet* control = nullptr;
};

}  // namespace

class DlgDownTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test: clears boxes and installs a shower that records each request and
    // answers Ok, so no modal box blocks the offscreen run.
    void init() {
        boxes.clear();
        folio::qt::SetMessageBoxShower([this](QWidget*, const folio::viewer::MessageBoxRequest& request) {
            boxes.push_back(request);
            return folio::viewer::Answer::Ok;
        });
    }

    void readyStateAndLayoutInDialogUnits() {
        // The control is never asked to download here, so the server address is not reached.
        Page page("http://127.0.0.1:9/folio");
        DlgDown& dialog = page.control->Dialog();
        QCOMPARE(dialog.CurrentState(), DlgDown::State::Ready);
        // The host was resized to the 340 by 200 hint, and resizeEvent gives the dialog the same
        // rectangle.
        QCOMPARE(dialog.geometry(), QRect(0, 0, 340, 200));  // fills the control
        auto* bar = qobject_cast<QProgressBar*>(page.Control(control::kProgressBar));
        QCOMPARE(bar->value(), 50);  // shown once: the bar stands at 50
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(!page.Control(control::kOpenFolderButton)->isEnabled());
        QCOMPARE(Text(page.Control(control::kCancelButton)), QStringLiteral("取消"));
        QCOMPARE(Text(page.Control(control::kPathLabel)), QStringLiteral("下载路径："));
        QVERIFY(
            Text(page.Control(control::kTotalsLabel)).startsWith(QStringLiteral("下载完成：共 0 份 0 页")));
        QVERIFY(Text(page.Control(control::kStateLabel)).startsWith(QStringLiteral("正在下载：")));
        QVERIFY(page.Control(control::kAnimation)->isVisible());
        QVERIFY(!page.Control(control::kFinishedIcon)->isVisible());
        QVERIFY(!page.Control(control::kFinishedText)->isVisible());
        // Positions from the dialog units at 1.5 pixels per unit.
        QCOMPARE(page.Control(control::kProgressBar)->geometry(), QRect(11, 117, 320, 15));
        QCOMPARE(page.Control(control::kCancelButton)->geometry(), FromDialogUnits(147, 117, 58, 14));
        QCOMPARE(page.Control(control::kOpenFolderButton)->geometry(), FromDialogUnits(79, 117, 56, 14));
        QCOMPARE(page.Control(control::kAnimation)->size(), QSize(272, 60));

        // QTRY retries until the resize event has reached the dialog.
        page.control->resize(500, 400);  // the dialog follows the control's size
        QTRY_COMPARE(page.control->Dialog().size(), QSize(500, 400));
    }

    void animationHasItsOwnFramesAndLoops() {
        std::vector<QImage> frames;
        // Drawn at a device pixel ratio of 1; each frame must differ from the one before it.
        for (int i = 0; i < kAnimationFrames; ++i) frames.push_back(DrawAnimationFrame(i, 1.0));
        QCOMPARE(frames[0].size(), QSize(272, 60));
        for (int i = 1; i < kAnimationFrames; ++i) QVERIFY(frames[i] != frames[i - 1]);
        // The 272 by 60 frame doubles to 544 by 120 at ratio 2.
        QCOMPARE(DrawAnimationFrame(3, 2.0).size(), QSize(544, 120));  // sharp at a device pixel ratio of 2
        DownloadAnimation animation;
        animation.show();
        QVERIFY(animation.Playing());
        // The frame only advances over time while shown, so QTRY waits; hiding stops playback.
        QTRY_VERIFY(animation.CurrentFrame() != 0);
        animation.hide();
        QVERIFY(!animation.Playing());
    }

    void anEmptyListFinishesAtOnceAndCloseEndsThePage() {
        Page page("http://127.0.0.1:9/folio");
        // An empty string ends the batch at once, without any request to the server.
        page.control->DownloadImage(QString());
        QCOMPARE(page.control->Dialog().CurrentState(), DlgDown::State::Finished);
        QCOMPARE(Text(page.Control(control::kStateLabel)), QStringLiteral("已下载："));
        QCOMPARE(Text(page.Control(control::kCancelButton)), QStringLiteral("关闭"));
        QVERIFY(
            Text(page.Control(control::kTotalsLabel)).startsWith(QStringLiteral("下载完成：共 0 份 0 页")));
        QVERIFY(page.Control(control::kOpenFolderButton)->isEnabled());
        QVERIFY(!page.Control(control::kAnimation)->isVisible());
        QVERIFY(page.Control(control::kFinishedIcon)->isVisible());
        QVERIFY(page.Control(control::kFinishedText)->isVisible());

        // In the finished state the cancel button reads "关闭"; the click hides the host and opens
        // nothing in the shell.
        QTest::mouseClick(page.Control(control::kCancelButton), Qt::LeftButton);
        QTRY_VERIFY(!page.host.isVisible());
        QVERIFY(page.shell.opened.empty());  // closing opens nothing
    }

    void openFolderOpensTheFolderOfTheLastDocumentThenCloses() {
        ImageServer server(FOLIO_SAMPLE_DOCUMENTS);
        Page page(server.base());
        page.control->DownloadImage(QStringLiteral("2009~~A01~~1004~~~~end~~~~"));
        // The ternary keeps the failure message from indexing an empty vector.
        QVERIFY2(boxes.empty(), boxes.empty() ? "" : boxes[0].text.c_str());
        QCOMPARE(Text(page.Control(control::kTotalsLabel)), QStringLiteral("下载完成：共 1 份 1 页"));
        QCOMPARE(Text(page.Control(control::kPathLabel)),
                 QString::fromStdString("下载路径：" + page.root / "2009"));
        QCOMPARE(Text(page.Control(control::kCurrentFileLabel)),
                 QStringLiteral("1004000.jpg  来自 影像服务器"));
        // 100 at the end, against 50 in the ready state.
        QCOMPARE(qobject_cast<QProgressBar*>(page.Control(control::kProgressBar))->value(), 100);
        QTest::mouseClick(page.Control(control::kOpenFolderButton), Qt::LeftButton);
        // The folder opened is the one the path label names.
        QCOMPARE(page.shell.opened, std::vector<std::string>{page.root / "2009"});
        QTRY_VERIFY(!page.host.isVisible());
    }

    void cancelDuringABatchFinishesTheCurrentDocumentThenCloses() {
        ImageServer server(FOLIO_SAMPLE_DOCUMENTS);
        Page page(server.base());
        // The press waits in the queue, as a click during a download does; the
        // batch sees it between documents.
        QMetaObject::invokeMethod(
            page.Control(control::kCancelButton),
            [&] { QTest::mouseClick(page.Control(control::kCancelButton), Qt::LeftButton); },
            Qt::QueuedConnection);
        page.control->DownloadImage(QStringLiteral("1001~~~~1002~~~~1003~~~~end~~~~"));
        // One document of three pages is counted: the first finished before the cancel was seen.
        QCOMPARE(Text(page.Control(control::kTotalsLabel)), QStringLiteral("下载完成：共 1 份 3 页"));
        QCOMPARE(page.control->Dialog().CurrentState(), DlgDown::State::Finished);
        // Right after the call the host is still shown; QTRY then waits for the later close.
        QVERIFY(page.host.isVisible());  // closed only once the call has returned
        QTRY_VERIFY(!page.host.isVisible());
        QVERIFY(!std::filesystem::exists(page.root / "1002000.jpg"));
        // The continue flag is not set again: a later batch stops after its first document.
        QVERIFY(!page.control->Dialog().ContinueFlag());
    }

    void aFailedDownloadIsToldAndClosesWithoutTheFinishedState() {
        // The server lives only inside this block, so its port is free afterwards and a connection
        // to it fails.
        int closedPort = 0;
        {
            ImageServer gone(FOLIO_SAMPLE_DOCUMENTS);
            closedPort = gone.port();
        }
        Page page("http://127.0.0.1:" + std::to_string(closedPort) + "/folio");
        page.control->DownloadImage(QStringLiteral("1001~~~~end~~~~"));
        // Exactly one box, captioned as an error, and the dialog never reaches Finished though the
        // host still closes.
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(boxes[0].caption), QStringLiteral("错误"));
        QVERIFY(page.control->Dialog().CurrentState() != DlgDown::State::Finished);
        QTRY_VERIFY(!page.host.isVisible());
    }

    void filePathIsReadAndWrittenThroughConfigIni() {
        Page page("http://127.0.0.1:9/folio");
        // Page's config.ini has no image path, so the reading falls back to DefaultImageRoot; the
        // imageRoot in Options does not change it.
        QCOMPARE(page.control->bstrFilePath(), QString::fromStdString(DefaultImageRoot()));
        // Goes through the Qt property, reaching setBstrFilePath and thus config.ini.
        page.control->setProperty("bstrFilePath", QStringLiteral("/srv/下载/"));
        QCOMPARE(page.control->bstrFilePath(), QStringLiteral("/srv/下载/"));
        // Never cached: a change of the file is seen at once.
        WriteImageRoot(page.module / "config.ini", "/elsewhere/");
        QCOMPARE(page.control->property("bstrFilePath").toString(), QStringLiteral("/elsewhere/"));
        QCOMPARE(page.control->sizeHint(), QSize(340, 200));
    }

  private:
    // Filled by the shower from init and cleared there, so each test sees only its own boxes.
    std::vector<folio::viewer::MessageBoxRequest> boxes;
};

// Creates the application object widgets need and runs every private slot, with init before each
// one.
QTEST_MAIN(DlgDownTest)
#include "dlg_down_test.moc"
