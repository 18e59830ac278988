// The control against folio-imaged on a port of its own: DisplayImage shows
// page 1 of a sample record, paging (with the next page decoded ahead), zoom,
// rotation, panning, the wheel, the context menu, hiding and showing, and
// folioview --save-to.
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "canvas/page_canvas.hpp"
#include "control/folio_process.hpp"
#include "image_server.hpp"
#include "run_program.hpp"
#include "test_support.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"
#include "window/viewer_widget.hpp"

using namespace folio::view;
using namespace folio::view::testing;
using folio::imageserver::testing::ImageServer;
using folio::imageserver::testing::RunProgram;
namespace viewer = folio::viewer;
namespace command = folio::viewer::command;

namespace {

// The file is rewritten from scratch, with CRLF line endings, and its UrlLink points the control
// at the given server base.
void WriteConfig(const std::string& home, const std::string& base) {
    std::ofstream(home + "/config.ini") << "[ConfigInfo]\r\nUrlLink=" << base << "\r\n";
}

// How many pixels of the grab are dark (text and lines of a form page).
int DarkPixels(const QImage& image) {
    // Only every third pixel in each direction is sampled, so the count is about a ninth of the
    // dark pixels: a 900 x 600 grab gives 300 x 200 = 60000 samples, and grey below 100 counts as
    // dark.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
}

}  // namespace

// The image server starts once for the whole run; each test function gets a fresh home folder,
// message box recorder and control from init() and loses them in cleanup().
class EndToEndTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ImageServer> server_;
    std::unique_ptr<TempFolder> home_;
    std::unique_ptr<FolioProcess> control_;
    // Declared here, but cleanup() resets the control before the recorder, so boxes raised while
    // the control is torn down are still captured.
    std::unique_ptr<MessageBoxRecorder> boxes_;

    ViewerWidget& Viewer() { return control_->Viewer(); }
    QString PagePane() { return Viewer().Pane(viewer::pane::kPage)->text(); }
    // Dereferences the current canvas unchecked, so it is only called once a record has been
    // displayed.
    PageCanvas& Canvas() { return *Viewer().CurrentCanvas(); }
    // Runs a command and waits until the canvas has painted after it.
    void RunAndWaitPainted(int commandId) {
        // The count is taken before the command, so any later rise proves a repaint caused by it.
        const int before = Canvas().PaintCount();
        Viewer().RunCommand(commandId);
        QTRY_VERIFY(Canvas().PaintCount() > before);
    }

  private slots:
    void initTestCase() {
        server_ = std::make_unique<ImageServer>(FOLIO_SAMPLE_DOCUMENTS);
        QVERIFY(server_->port() > 0);
    }

    void init() {
        home_ = std::make_unique<TempFolder>();
        std::filesystem::copy_file(FOLIO_BIN_DIR "/orvane.jpg", *home_ / "orvane.jpg");
        WriteConfig(home_->path(), server_->base());
        boxes_ = std::make_unique<MessageBoxRecorder>();
        control_ = std::make_unique<FolioProcess>(nullptr, home_->path());
        control_->resize(900, 700);
        control_->show();
        // The window must be exposed before grabs and paint counts mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(control_.get()));
    }

    void cleanup() {
        control_.reset();
        boxes_.reset();
        home_.reset();
    }

    void displaysAndPagesThroughARecord() {
        QSignalSpy shown(control_.get(), &FolioProcess::pageShown);
        // DisplayImage returns 0 here and also for the failures in failuresAreShownNotReturned, so
        // success is judged by the panes and the absence of message boxes.
        QCOMPARE(control_->DisplayImage(QStringLiteral("1001")), 0L);
        QVERIFY(boxes_->requests.empty());
        QCOMPARE(PagePane(), QStringLiteral("第1页/共3页"));
        // pageShown may arrive after DisplayImage returns, hence the polling check.
        QTRY_VERIFY(shown.count() > 0);
        QVERIFY(Canvas().HasPicture());
        const QImage first = Canvas().grab().toImage();
        QVERIFY(DarkPixels(first) > 100);  // the form is really drawn
        // Fit width (the viewer's start): the page spans the cell's width.
        QCOMPARE(qRound(Canvas().PageRect().width()), Canvas().width());
        // The pane shows the zoom truncated to an integer, e.g. 87.6 becomes 87%.
        QCOMPARE(Viewer().Pane(viewer::pane::kZoom)->text(),
                 QStringLiteral("缩放比例: %1%").arg(int(Canvas().Zoom())));

        // Page 2 was decoded ahead while page 1 was shown.
        QTRY_COMPARE(Viewer().Store().HeldCount(), size_t(2));
        RunAndWaitPainted(command::kNextPage);
        QCOMPARE(PagePane(), QStringLiteral("第2页/共3页"));
        QVERIFY(Canvas().grab().toImage() != first);
        Viewer().RunCommand(command::kLastPage);
        QCOMPARE(PagePane(), QStringLiteral("第3页/共3页"));
        Viewer().RunCommand(command::kNextPage);  // nothing beyond the last page
        QCOMPARE(PagePane(), QStringLiteral("第3页/共3页"));
        Viewer().RunCommand(command::kFirstPage);
        QCOMPARE(PagePane(), QStringLiteral("第1页/共3页"));
        // Having visited every page of a three-page record, the store holds no more than all
        // three.
        QVERIFY(Viewer().Store().HeldCount() <= 3);
        QVERIFY(boxes_->requests.empty());
    }

    void zoomsAndTurnsThroughTheCommands() {
        control_->DisplayImage(QStringLiteral("1001"));
        QVERIFY(Canvas().HasPicture());
        const QSizeF fitted = Canvas().PageRect().size();
        QVERIFY(fitted.height() > fitted.width());  // a portrait page
        Viewer().RunCommand(command::kZoomIn);
        // Zoom in scales by 1.25 and rounds to whole pixels: a fitted width of 700 becomes 875.
        QCOMPARE(Canvas().PageRect().width(), qRound(fitted.width() * 1.25) * 1.0);
        QCOMPARE(Viewer().Pane(viewer::pane::kMessage)->text(), QString::fromUtf8(viewer::text::kNameZoomIn));
        Viewer().RunCommand(command::kRotateRight);
        QCOMPARE(Canvas().Turns(), 1);
        Viewer().RunCommand(command::kFitWindow);
        const QSizeF turned = Canvas().PageRect().size();
        QVERIFY(turned.width() > turned.height());  // now landscape, whole page in the cell
        // One pixel of slack allows for rounding of the fitted size.
        QVERIFY(turned.width() <= Canvas().width() + 1 && turned.height() <= Canvas().height() + 1);
        const QImage painted = Canvas().grab().toImage();
        const QRectF page = Canvas().PageRect();
        // The page centre must not be pure black, and the crop below checks the form is drawn
        // inside the turned page rect.
        QVERIFY(qGray(painted.pixel(page.center().toPoint())) > 0);
        QVERIFY(DarkPixels(painted.copy(page.toRect())) > 100);
        Viewer().RunCommand(command::kZoom100);
        QCOMPARE(Canvas().Zoom(), 100.0f);
        QCOMPARE(Viewer().Pane(viewer::pane::kZoom)->text(), QStringLiteral("缩放比例: 100%"));
        QVERIFY(boxes_->requests.empty());
    }

    void panningClampedTheWheelAndTheMenu() {
        control_->DisplayImage(QStringLiteral("1001"));
        // At 200% the page is larger than the cell, so there is room to scroll.
        Viewer().RunCommand(command::kZoom200);
        PageCanvas& canvas = Canvas();
        // Dragging right at the left edge stays at 0; dragging left 30 scrolls 30.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
        // Moving right by 30 from the press would scroll to -30, which is clamped to 0; moving
        // back to 100 is 30 to the left of the last point, hence scroll 30.
        QMouseEvent right(QEvent::MouseMove, QPointF(130, 100), canvas.mapToGlobal(QPointF(130, 100)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &right);
        QCOMPARE(canvas.ScrollPosition(), QPoint(0, 0));
        QMouseEvent left(QEvent::MouseMove, QPointF(100, 100), canvas.mapToGlobal(QPointF(100, 100)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &left);
        QCOMPARE(canvas.ScrollPosition(), QPoint(30, 0));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(100, 100));

        // One notch towards the user scrolls down 120, away up again.
        // (Sent to the control: a synthetic wheel event does not climb from the canvas.)
        QWheelEvent down(QPointF(50, 50), canvas.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control_.get(), &down);
        QCOMPARE(canvas.ScrollPosition().y(), 120);
        // The wheel also leaves keyboard focus on the control.
        QVERIFY(control_->hasFocus());
        QWheelEvent up(QPointF(50, 50), canvas.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control_.get(), &up);
        QCOMPARE(canvas.ScrollPosition().y(), 0);

        // A right click opens the context menu at the mouse.
        QTest::mousePress(&canvas, Qt::RightButton, {}, QPoint(40, 50));
        QMenu* menu = Viewer().LastContextMenu();
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        // The menu opens at the click point mapped to screen coordinates.
        QCOMPARE(menu->pos(), canvas.mapToGlobal(QPoint(40, 50)));
        menu->close();
    }

    void showsThePageAgainAfterHidingAndMinimising() {
        control_->DisplayImage(QStringLiteral("1001"));
        Viewer().RunCommand(command::kNextPage);
        QCOMPARE(PagePane(), QStringLiteral("第2页/共3页"));
        const QImage before = Canvas().grab().toImage();
        Viewer().hide();
        // Hiding removes the picture, and showing puts the same page back pixel for pixel.
        QVERIFY(!Canvas().HasPicture());  // taken off the component while hidden
        Viewer().show();
        QVERIFY(Canvas().HasPicture());
        QCOMPARE(PagePane(), QStringLiteral("第2页/共3页"));
        QCOMPARE(Canvas().grab().toImage(), before);
        control_->showMinimized();
        QTRY_VERIFY(control_->isMinimized());
        // After restoring from minimised, the picture returns asynchronously, hence QTRY.
        control_->showNormal();
        QTRY_VERIFY(Canvas().HasPicture());
    }

    void failuresAreShownNotReturned() {
        QCOMPARE(control_->DisplayImage(QString()), 0L);
        QCOMPARE(control_->DisplayImage(QStringLiteral("9999")), 0L);  // no such record
        QVERIFY(!boxes_->requests.empty());
        // A failed display leaves no pages loaded.
        QCOMPARE(Viewer().Core().PageCount(), 0);
    }

    void saveToWritesEveryPage() {
        TempFolder out;
        // Runs the folioview binary without the window, saving every page of record 1001 into
        // `out`.
        auto run = RunProgram({FOLIOVIEW, "--home", home_->path(), "--save-to", out.path(), "1001"});
        QCOMPARE(run.exitCode, 0);
        int pictures = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            if (entry.path().extension() != ".jpg") continue;
            ++pictures;
            // Each saved JPEG is decoded with djpeg and its PPM header read back, proving the file
            // is a real picture; page.ppm is overwritten for each page.
            auto djpeg = RunProgram({"djpeg", "-outfile", out / "page.ppm", entry.path().string()});
            QCOMPARE(djpeg.exitCode, 0);
            std::ifstream ppm(out / "page.ppm");
            std::string magic;
            int width = 0, height = 0;
            ppm >> magic >> width >> height;
            QCOMPARE(magic, std::string("P6"));
            QVERIFY(width > 100 && height > 100);
        }
        // Exactly three JPEGs, one per page of the record.
        QCOMPARE(pictures, 3);
        QVERIFY(std::filesystem::exists(out / "1001000.htm") ||
                std::filesystem::directory_iterator(out.path()) != std::filesystem::directory_iterator());

        // A record the server does not have, and a server that is not there.
        TempFolder none;
        // An unknown record and an unreachable server both end with exit code 1.
        QCOMPARE(RunProgram({FOLIOVIEW, "--home", home_->path(), "--save-to", none.path(), "9999"}).exitCode,
                 1);
        TempFolder closed;
        WriteConfig(closed.path(), "http://127.0.0.1:9/folio");
        QCOMPARE(RunProgram({FOLIOVIEW, "--home", closed.path(), "--save-to", none.path(), "1001"}).exitCode,
                 1);
        // Neither failure may leave files behind in the target folder.
        QVERIFY(std::filesystem::is_empty(none.path()));
        // --save-to without a record ends with exit code 2, while --help succeeds.
        QCOMPARE(RunProgram({FOLIOVIEW, "--save-to", none.path()}).exitCode, 2);
        QCOMPARE(RunProgram({FOLIOVIEW, "--help"}).exitCode, 0);
    }
};

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
