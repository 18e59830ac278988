// The page canvas and its store: pixels identical to LoadImageFromFile, the
// dispatch ids (checked on what the canvas paints), scrolling, events, and
// the store's limit and decoding ahead.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "canvas/page_canvas.hpp"
#include "canvas/page_decoder.hpp"
#include "canvas/page_store.hpp"
#include "canvas/shrink.hpp"
#include "folio/handle.h"
#include "picgate.h"
#include "scanwrap.h"
#include "test_support.hpp"
#include "viewer/ids.hpp"

using namespace folio::view;
using namespace folio::view::testing;
namespace viewer = folio::viewer;
namespace dispid = folio::viewer::dispid;

namespace {

// One recorded callback: its kind, then up to four numbers whose meaning depends on the kind;
// numbers it does not use stay 0.
struct Event {
    std::string kind;
    int a = 0, b = 0, x = 0, y = 0;
};

// Button and shift are packed into b as button * 10 + shift, so a left button (1) with shift (1)
// is 11 and a right button (2) alone is 20.
class RecordingSink : public viewer::ComponentEvents {
  public:
    void OnButtonDown(int cell, int button, int shift, int x, int y) override {
        events.push_back({"down", cell, button * 10 + shift, x, y});
    }
    void OnMouseMove(int cell, int button, int shift, int x, int y) override {
        events.push_back({"move", cell, button * 10 + shift, x, y});
    }
    void OnClick(int cell) override { events.push_back({"click", cell}); }
    // Key events put the key code in b and the shift state in x.
    void OnKeyDown(int cell, int keyCode, int shift) override {
        events.push_back({"key", cell, keyCode, shift, 0});
    }
    void OnDoubleClick(int cell) override { events.push_back({"double", cell}); }
    std::vector<Event> events;
};

// Mostly red / mostly blue / mostly green, for checking what was painted.
char Hue(QColor c) {
    // The wide thresholds let blended edge pixels read as '?' rather than as a wrong hue.
    if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return 'r';
    if (c.blue() > 180 && c.red() < 90 && c.green() < 90) return 'b';
    if (c.green() > 180 && c.red() < 90 && c.blue() < 90) return 'g';
    return '?';
}

}  // namespace

class CanvasTest : public QObject {
    Q_OBJECT

  private:
    // The temporary folder lives for the whole test case, and every file the tests write goes
    // inside it.
    TempFolder folder_;
    std::string picture_;  // 400 x 200 BMP, see TestPicture

    // grab renders the widget into a pixmap, so painting can be checked without showing a window.
    QImage Painted(PageCanvas& canvas) { return canvas.grab().toImage(); }
    // Fractional points are rounded to the nearest pixel.
    QColor At(const QImage& image, QPointF point) { return image.pixelColor(point.toPoint()); }

  private slots:
    void initTestCase() {
        // Written once here and reused by the display and scroll tests.
        picture_ = folder_ / "picture.bmp";
        QVERIFY(TestPicture(400, 200).save(QString::fromStdString(picture_), "BMP"));
    }

    // Every type the library reads decodes to the pixels LoadImageFromFile gives.
    void decodesLikeTheLibrary_data() {
        QTest::addColumn<QString>("path");
        const QString kit = QStringLiteral(FOLIO_FIXTURES "/kit/");
        for (const char* name : {"bmp_1_white_first.bmp",
                                 "bmp_1_blue_black.bmp",
                                 "bmp_4.bmp",
                                 "bmp_8.bmp",
                                 "bmp_24.bmp",
                                 "bmp_rle8.bmp",
                                 "gif_8.gif",
                                 "gif_interlaced.gif",
                                 "jpeg_gray.jpg",
                                 "jpeg_cmyk.jpg",
                                 "jpeg_progressive.jpg",
                                 "png_gray1.png",
                                 "png_rgba.png",
                                 "png_pal8.png",
                                 "ico_4bit.ico",
                                 "pcx_8.pcx",
                                 "pcx_24.pcx",
                                 "tiff_g4.tif",
                                 "tiff_lzw_rgb.tif",
                                 "tiff_jpeg.tif",
                                 "png_exif_thumbnail.png"})
            QTest::newRow(name) << kit + name;
        const QString samples = QStringLiteral(FOLIO_SAMPLE_DOCUMENTS);
        QTest::newRow("sample colour jpeg") << samples + "/1001/p01.jpg";
        QTest::newRow("sample grey lzw tiff") << samples + "/1002/p01.tif";
        QTest::newRow("sample bilevel g4 tiff") << samples + "/1003/p01.tif";
        // A scanner TIFF made from a JPEG: decoded through the detour.
        const std::string scanner = folder_ / "scanner.tif";
        // The scanner TIFF is made from a JPEG at run time, so this row decodes the converter's
        // output rather than a stored file.
        ConvertJpegtoTiff(scanner.c_str(), FOLIO_FIXTURES "/kit/jpeg_200dpi.jpg");
        QTest::newRow("scanner tiff") << QString::fromStdString(scanner);
    }
    void decodesLikeTheLibrary() {
        QFETCH(QString, path);
        const std::string file = path.toStdString();
        // The library's own decode is the reference; its last error message explains a null
        // result.
        FolioHandle dib = LoadImageFromFile(file.c_str());
        QVERIFY2(dib != nullptr, GetLastErrorMsg());
        std::string error;
        QImage image = DecodePageFile(file, error);
        QVERIFY2(!image.isNull(), error.c_str());
        QCOMPARE(image.size(), DibSize(dib));
        const int bits = DibBitCount(dib);
        // Depths are compared by class: a 4-bit DIB is expected to come out as 8-bit, and any Qt
        // depth other than 1 or 24 counts as 8.
        QCOMPARE(image.depth() == 1 ? 1 : image.depth() == 24 ? 24 : 8, bits == 4 ? 8 : bits);
        // Every pixel is compared, and the first difference fails with both colours named.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != DibPixel(dib, x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs: %3 against %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(image.pixelColor(x, y).name(), DibPixel(dib, x, y).name())));
        FolioMemFree(dib);
    }

    // Each shown pixel is the average of the area it covers, fractional edges included.
    void shrinksByExactCoverage() {
        // Three grey pixels shrink to two, so each target pixel covers 1.5 source pixels and the
        // middle one is split half and half.
        QImage row(3, 1, QImage::Format_BGR888);
        const int values[] = {0, 90, 180};
        for (int x = 0; x < 3; ++x) row.setPixelColor(x, 0, QColor(values[x], values[x], values[x]));
        QImage shrunk = ShrinkSmoothly(row, QSize(2, 1));
        QCOMPARE(shrunk.pixelColor(0, 0), QColor(30, 30, 30));     // (0 + 90 / 2) / 1.5
        QCOMPARE(shrunk.pixelColor(1, 0), QColor(150, 150, 150));  // (90 / 2 + 180) / 1.5
        // A 1-bit checkerboard (white first, as a page may come) becomes mid grey.
        QImage board(8, 8, QImage::Format_Mono);
        board.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) board.setPixel(x, y, (x + y) & 1);
        shrunk = ShrinkSmoothly(board, QSize(2, 2));
        for (QPoint p : {QPoint(0, 0), QPoint(1, 1)}) QCOMPARE(qGray(shrunk.pixel(p)), 128);
        // Indexed colours are averaged as colours.
        QImage indexed(2, 1, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        indexed.setPixel(0, 0, 0);
        indexed.setPixel(1, 0, 1);
        // Red and blue are averaged channel by channel: 127.5 in both red and blue, rounded to
        // 128, with green 0.
        QCOMPARE(ShrinkSmoothly(indexed, QSize(1, 1)).pixelColor(0, 0), QColor(128, 0, 128));
    }

    void refusesWhatIsNoPicture() {
        const std::string text = folder_ / "notes.txt";
        // The file exists but holds no picture, so the refusal must come from decoding rather than
        // from opening.
        std::ofstream(text) << "not a picture";
        PageStore store;
        PageCanvas canvas(store, nullptr);
        viewer::DispatchResult result = canvas.Put(dispid::kFilePath, text);
        QVERIFY(!result.ok);
        QVERIFY(result.errorDescription.find("unknown file type") != std::string::npos);
        // A missing file fails as well, and neither failure leaves a picture shown.
        QVERIFY(!canvas.Put(dispid::kFilePath, folder_ / "missing.jpg").ok);
        QCOMPARE(std::get<bool>(canvas.Get(dispid::kImageShown).value), false);
        // Wrong types and unknown ids fail like a dispatch interface would.
        QVERIFY(!canvas.Put(dispid::kFilePath, int32_t{3}).ok);
        QVERIFY(!canvas.Put(dispid::kZoom, std::string("big")).ok);
        QVERIFY(!canvas.Call(999, {}).ok);
        // kFit without its argument fails, so calls check that their arguments are present.
        QVERIFY(!canvas.Call(dispid::kFit, {}).ok);
    }

    void showsFitsAndTurnsThePicture() {
        PageStore store;
        PageCanvas canvas(store, nullptr);
        // The size is set before loading so that the fit below works against 300 x 300.
        canvas.resize(300, 300);
        QVERIFY(canvas.Put(dispid::kFilePath, picture_).ok);
        QCOMPARE(std::get<bool>(canvas.Get(dispid::kImageShown).value), true);
        QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kImageWidth39).value), 400);
        QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kImageHeight19).value), 200);

        // Fit window: 400 x 200 into 300 x 300 is 75 %, drawn 300 x 150, centred.
        QVERIFY(canvas.Call(dispid::kFit, {int16_t{0}}).ok);
        QCOMPARE(std::get<float>(canvas.Get(dispid::kZoom).value), 75.0f);
        QImage shown = Painted(canvas);
        QRectF page = canvas.PageRect();
        QCOMPARE(page.size(), QSizeF(300, 150));
        // (300 - 150) / 2 leaves 75 above the page.
        QCOMPARE(page.top(), 75.0);
        QCOMPARE(Hue(At(shown, page.topLeft() + QPointF(5, 5))), 'g');
        QCOMPARE(Hue(At(shown, page.center() - QPointF(50, 0))), 'r');
        QCOMPARE(Hue(At(shown, page.center() + QPointF(50, 0))), 'b');
        // Row 20 lies above the page's top at 75, so it shows the surround.
        QVERIFY(At(shown, QPointF(150, 20)) != At(shown, page.center()));  // the surround is not the page

        // Turned right: 150 wide, 300 high at fit height; red on top, green top right.
        QVERIFY(canvas.Call(dispid::kRotateRight, {}).ok);
        QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kImageWidth39).value), 200);
        // Turned, the picture is 200 x 400; fitting its 400 height into 300 is 75 %, giving 150 x
        // 300.
        QVERIFY(canvas.Call(dispid::kFit, {int16_t{2}}).ok);
        shown = Painted(canvas);
        page = canvas.PageRect();
        QCOMPARE(page.size(), QSizeF(150, 300));
        QCOMPARE(Hue(At(shown, page.center() - QPointF(0, 50))), 'r');
        QCOMPARE(Hue(At(shown, page.center() + QPointF(0, 50))), 'b');
        QCOMPARE(Hue(At(shown, page.topRight() + QPointF(-5, 5))), 'g');

        // Then 180 degrees more: turned left, blue on top, green bottom left.
        QVERIFY(canvas.Call(dispid::kRotate180, {}).ok);
        // PageRect is not read again, because a half turn keeps the same 150 x 300 rectangle.
        shown = Painted(canvas);
        QCOMPARE(Hue(At(shown, page.center() - QPointF(0, 50))), 'b');
        QCOMPARE(Hue(At(shown, page.bottomLeft() + QPointF(5, -5))), 'g');
        // Quarter turns add up: right (1) plus a half turn (2) gives 3.
        QCOMPARE(canvas.Turns(), 3);

        // 200 %: twice the size, the green corner is 40 pixels wide; nothing decoded again.
        QVERIFY(canvas.Call(dispid::kRotateRight, {}).ok);
        QVERIFY(canvas.Put(dispid::kZoom, 200.0f).ok);
        QVERIFY(canvas.Call(dispid::kRedraw, {}).ok);
        shown = Painted(canvas);
        // At 200 % the 400 x 200 picture spans 800 x 400; point 35 lies inside the 40-pixel green
        // corner and 45 just outside it.
        QCOMPARE(canvas.PageRect().size(), QSizeF(800, 400));
        QCOMPARE(Hue(At(shown, QPointF(35, 35))), 'g');
        QCOMPARE(Hue(At(shown, QPointF(45, 45))), 'r');
        // After every turn and zoom the store still holds just the one page.
        QCOMPARE(store.HeldCount(), size_t(1));
    }

    void scrollsWithinThePage() {
        PageStore store;
        PageCanvas canvas(store, nullptr);
        canvas.resize(100, 100);
        QVERIFY(canvas.Put(dispid::kFilePath, picture_).ok);
        QVERIFY(canvas.Put(dispid::kZoom, 100.0f).ok);  // 400 x 200 in 100 x 100
        struct Step {
            int16_t direction;
            int32_t amount;
            int x, y;
        };
        // The limits are page minus view: 400 - 100 = 300 across and 200 - 100 = 100 down. So
        // kDown 500 stops at 100 and kRight 9999 at 300, while kUp 100 from 30 and kLeft 50 from 4
        // stop at 0.
        const Step steps[] = {{viewer::scroll::kDown, 30, 0, 30},   {viewer::scroll::kRight, 4, 4, 30},
                              {viewer::scroll::kUp, 100, 4, 0},     {viewer::scroll::kLeft, 50, 0, 0},
                              {viewer::scroll::kDown, 500, 0, 100}, {viewer::scroll::kRight, 9999, 300, 100}};
        for (const Step& step : steps) {
            QVERIFY(canvas.Call(dispid::kScroll, {step.direction, step.amount}).ok);
            QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kScrollX).value), step.x);
            QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kScrollY).value), step.y);
        }
        // A negative position is clamped to 0 rather than refused.
        QVERIFY(canvas.Put(dispid::kScrollX, int32_t{-5}).ok);
        QCOMPARE(std::get<int32_t>(canvas.Get(dispid::kScrollX).value), 0);
        // What is painted moves with the scroll position: 300 right shows the blue half.
        QVERIFY(canvas.Put(dispid::kScrollX, int32_t{300}).ok);
        // At x 300 the view shows source columns 300 to 400, which lie in the blue right half.
        QCOMPARE(Hue(At(Painted(canvas), QPointF(50, 50))), 'b');
        QVERIFY(canvas.Put(dispid::kScrollX, int32_t{0}).ok);
        QVERIFY(canvas.Put(dispid::kScrollY, int32_t{0}).ok);
        // Back at the origin, the green top-left corner is in view.
        QCOMPARE(Hue(At(Painted(canvas), QPointF(10, 10))), 'g');
    }

    void raisesEventsWithPositions() {
        PageStore store;
        PageCanvas canvas(store, nullptr);
        canvas.resize(200, 200);
        // The canvas is shown and exposed so that real mouse and key events reach it.
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        RecordingSink sink;
        canvas.SetEventSink(&sink, 0);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
        // A press followed by a release at the same point produces a click after the down event.
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        QTest::mousePress(&canvas, Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
        QTest::keyClick(&canvas, Qt::Key_PageDown);
        QTest::keyClick(&canvas, Qt::Key_Left, Qt::ControlModifier);
        QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Moves (QTest moves the mouse to each position first) aside.
        std::erase_if(sink.events, [](const Event& e) { return e.kind == "move"; });
        std::vector<std::string> kinds;
        for (const Event& e : sink.events) kinds.push_back(e.kind);
        // At least six events are expected after the moves are dropped: the first down, the click,
        // the right-button down, two keys and the double click.
        QVERIFY(sink.events.size() >= 6);
        QCOMPARE(sink.events[0].kind, std::string("down"));
        QCOMPARE(sink.events[0].b, 11);  // left button, shift
        QCOMPARE(QPoint(sink.events[0].x, sink.events[0].y), QPoint(30, 40));
        QCOMPARE(sink.events[1].kind, std::string("click"));
        QCOMPARE(sink.events[2].b, 20);  // right button
        QCOMPARE(QPoint(sink.events[2].x, sink.events[2].y), QPoint(7, 9));
        QCOMPARE(sink.events[3].kind, std::string("key"));
        QCOMPARE(sink.events[3].b, viewer::input::kKeyPageDown);
        // The Ctrl+Left key event is found by its code rather than by its position in the list.
        auto left = std::find_if(sink.events.begin(), sink.events.end(), [](const Event& e) {
            return e.kind == "key" && e.b == viewer::input::kKeyLeft;
        });
        QVERIFY(left != sink.events.end());
        QCOMPARE(left->x, 2);  // Ctrl
        QVERIFY(std::find(kinds.begin(), kinds.end(), "double") != kinds.end());
        // The sink is detached before it is destroyed (it was declared after the canvas), so no
        // later event can reach it.
        canvas.SetEventSink(nullptr, 0);
    }

    // At most three decoded pages; a page decoded ahead is shown from the store,
    // also when the file shown has another name.
    void storeHoldsThreePagesAndDecodesAhead() {
        PageStore store;
        std::vector<std::string> files;
        // Five pictures, 64 to 68 pixels wide, so that every file is a distinct page.
        for (int i = 0; i < 5; ++i) {
            QImage image = TestPicture(64 + i, 32);
            files.push_back(folder_ / ("page" + std::to_string(i) + ".png"));
            QVERIFY(image.save(QString::fromStdString(files.back()), "PNG"));
        }
        std::string error;
        // Obtaining the five pages in order leaves only the last three held: files 2, 3 and 4.
        for (const std::string& file : files) QVERIFY(store.Obtain(file, error) != nullptr);
        QCOMPARE(store.HeldCount(), size_t(3));
        QVERIFY(!store.Holds(files[0]));
        QVERIFY(store.Holds(files[4]));

        const std::string ahead = folder_ / "ahead.png";
        std::filesystem::copy_file(files[0], ahead);
        // Passing true lets the store delete the copy once it has read it, as the check below
        // confirms; the hint fits the page to 32 x 32.
        store.Prefetch(ahead, true, PrefetchHint{0, QSize(32, 32)});
        // WaitIdle blocks until the background decode has finished, so the checks below see its
        // result.
        store.WaitIdle();
        QVERIFY(!std::filesystem::exists(ahead));  // the store's own copy is gone once read
        QVERIFY(store.Holds(files[0]));
        // Still three pages, because taking in page 0 evicted one.
        QCOMPARE(store.HeldCount(), size_t(3));
        std::shared_ptr<const DecodedPage> page = store.Obtain(files[0], error);
        QVERIFY(page != nullptr);
        // 64 x 32 fitted into 32 x 32 halves to 32 x 16.
        QCOMPARE(page->scaled.size(), QSize(32, 16));  // fitted to the window hinted
        QVERIFY(!store.Holds(files[2]));               // the oldest made room

        // With prefetching off, the request is ignored, yet the copy handed over is still deleted.
        store.SetPrefetching(false);
        std::filesystem::copy_file(files[2], ahead);
        store.Prefetch(ahead, true, {});
        store.WaitIdle();
        QVERIFY(!store.Holds(files[2]));
        QVERIFY(!std::filesystem::exists(ahead));
    }
};

QTEST_MAIN(CanvasTest)
#include "canvas_test.moc"
