// The viewer window without a document: toolbar, status bar, context menu,
// the three dialogs and the message boxes they raise.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <fstream>
#include <functional>
#include <iterator>

#include "dialogs.hpp"
#include "folio/qt/message_box.hpp"
#include "folio/qt/wait_cursor.hpp"
#include "test_support.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"
#include "window/viewer_widget.hpp"

using namespace folio::view;
using namespace folio::view::testing;
namespace viewer = folio::viewer;
namespace text = folio::viewer::text;

namespace {

// Answers every download with an empty string, so these window tests never fetch anything.
class NoFetch : public viewer::FetchPort {
  public:
    std::string DownloadToCache(const std::string&) override { return ""; }
};

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// Runs `drive` on the next modal dialog once it is open; a dialog that a
// failed check left open is closed, so the test goes on.
void WhenModal(std::function<void(QWidget*)> drive) {
    // Queued with a zero delay so it runs inside the event loop of the modal exec() the caller
    // opens right after scheduling it.
    QTimer::singleShot(0, [drive] {
        QWidget* modal = nullptr;
        // Polls until the dialog is modal; if it never appears, the check fails and returns from
        // the lambda before drive runs.
        QTRY_VERIFY((modal = QApplication::activeModalWidget()) != nullptr);
        // The guard goes null if drive closed and deleted the dialog.
        QPointer<QWidget> guard(modal);
        drive(modal);
        // A failed check inside drive returns early, so a dialog still visible is rejected here;
        // otherwise the test would stay blocked in exec().
        if (guard && guard->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data())) dialog->reject();
        }
    });
}

QStringList Texts(QWidget* dialog) {
    QStringList texts;
    // findChildren searches recursively, so labels in nested layouts are included too.
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private:
    TempFolder home_;
    std::unique_ptr<ViewerWidget> window_;

  private slots:
    void init() {
        // home_ is made once for the test object, so config.ini written by one test stays for the
        // later ones; the widget itself is rebuilt for each test.
        window_ = std::make_unique<ViewerWidget>(viewer::DefaultViewerSettings(home_.path()), nullptr,
                                                 std::make_unique<NoFetch>());
    }
    void cleanup() { window_.reset(); }

    void toolbarHoldsTheCommandsInOrder() {
        std::vector<int> shown;
        for (QAction* action : window_->ToolBar()->actions()) {
            // Separators are recorded as 0, so the expected kToolbarButtons list marks them with 0
            // too.
            shown.push_back(action->isSeparator() ? 0 : action->data().toInt());
            if (action->isSeparator()) continue;
            // Toolbar buttons are icon-only, and a tooltip, if any, may only repeat the empty
            // text.
            QVERIFY(action->text().isEmpty());
            QVERIFY(action->toolTip().isEmpty() || action->toolTip() == action->text());
            QVERIFY(!action->icon().isNull());
            // Drawn from our SVG at any scale: crisp at 16 and 32 pixels.
            QCOMPARE(action->icon().pixmap(QSize(32, 32)).size(), QSize(32, 32));
            QVERIFY(action->isEnabled());
        }
        QCOMPARE(shown,
                 std::vector<int>(std::begin(viewer::kToolbarButtons), std::end(viewer::kToolbarButtons)));
    }

    void statusBarPanesAndLayout() {
        QCOMPARE(window_->Pane(viewer::pane::kMessage)->text(), Utf8(text::kVersion));
        QCOMPARE(window_->Pane(viewer::pane::kPage)->text(), Utf8(text::kPagePaneInitial));
        QCOMPARE(window_->Pane(viewer::pane::kZoom)->text(), QString());
        QCOMPARE(window_->StatusBar()->windowTitle(), Utf8(text::kStatusBarName));
        window_->show();
        for (QSize size : {QSize(800, 600), QSize(1000, 500), QSize(640, 480)}) {
            window_->resize(size);
            // Tool bar: full width, 28 high at the top; status bar: full width, 30 high at the
            // bottom.
            QCOMPARE(window_->ToolBar()->geometry(), QRect(0, 0, size.width(), 28));
            QCOMPARE(window_->StatusBar()->geometry(), QRect(0, size.height() - 30, size.width(), 30));
            // Panes start at 2, 182, 282, 382 (180, 100, 100, the rest), each 2 pixels apart.
            const int widths[] = {180, 100, 100, size.width() - 380};
            int x = 2;
            for (int i = 0; i < 4; ++i) {
                // Pane ids are consecutive from kMessage.
                QLabel* pane = window_->Pane(viewer::pane::kMessage + i);
                QCOMPARE(pane->geometry().left(), x);
                QCOMPARE(pane->geometry().width(), widths[i] - 2);
                x += widths[i];
            }
        }
        window_->SetPaneText(viewer::pane::kTime, "下载图像时间: 0.100 s");
        QCOMPARE(window_->Pane(viewer::pane::kTime)->text(), QStringLiteral("下载图像时间: 0.100 s"));
    }

    void contextMenuStructure() {
        window_->resize(400, 300);
        window_->show();
        window_->ShowContextMenu(viewer::Point{50, 60});
        QMenu* menu = window_->LastContextMenu();
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        // The point is used as a screen position unchanged.
        QCOMPARE(menu->pos(), QPoint(50, 60));
        QStringList top;
        for (QAction* action : menu->actions()) top << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(top, QStringList({"文件", "-", "查看(&V)", "图像", "-", "帮助"}));
        QStringList items;
        std::vector<int> commands;
        // Only submenu entries are walked; separators go into items but not into commands, so 20
        // items yield 17 command ids.
        for (QAction* action : menu->actions()) {
            if (!action->menu()) continue;
            for (QAction* item : action->menu()->actions()) {
                items << (item->isSeparator() ? "-" : item->text());
                if (!item->isSeparator()) commands.push_back(item->data().toInt());
            }
        }
        QCOMPARE(items,
                 QStringList({"保存", "-",          "打印",     "向右旋转", "向左旋转", "180度旋转", "放大",
                              "缩小", "自定义大小", "-",        "25%",      "50%",      "100%",      "200%",
                              "-",    "适应窗体",   "适应宽度", "适应高度", "帮助",     "关于"}));
        namespace c = viewer::command;
        QCOMPARE(commands, std::vector<int>({c::kSave, c::kPrint, c::kRotateRight, c::kRotateLeft,
                                             c::kRotate180, c::kZoomIn, c::kZoomOut, c::kCustomZoom,
                                             c::kZoom25, c::kZoom50, c::kZoom100, c::kZoom200, c::kFitWindow,
                                             c::kFitWidth, c::kFitHeight, c::kHelp, c::kAbout}));
        menu->close();
    }

    void goToDialog() {
        window_->resize(600, 400);
        window_->show();
        WhenModal([](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("dialog294"));
            QCOMPARE(dialog->windowTitle(), Utf8(text::kGoToCaption));
            QVERIFY(Texts(dialog).contains(Utf8(text::kGoToPrompt)));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edit106"));
            QVERIFY(edit != nullptr);
            QCOMPARE(edit->text(), QStringLiteral("1"));
            // The initial "1" is fully selected, so typing replaces it.
            QCOMPARE(edit->selectedText(), QStringLiteral("1"));
            QCOMPARE(dialog->focusWidget(), edit);
            QVERIFY(edit->alignment() & Qt::AlignRight);
            auto* ok = static_cast<GoToDialog*>(dialog)->OkButton();
            QCOMPARE(ok->text(), Utf8(text::kButtonOk));
            QCOMPARE(static_cast<GoToDialog*>(dialog)->CancelButton()->text(), Utf8(text::kButtonCancel));
            QVERIFY(ok->isDefault());
            QTest::keyClicks(edit, "a4-2");  // digits only: the selected "1" becomes "42"
            QCOMPARE(edit->text(), QStringLiteral("42"));
            // Return presses the default OK button.
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // WhenModal was scheduled first, so it drives the dialog while AskPageNumber blocks in it.
        QCOMPARE(window_->AskPageNumber(), std::optional<std::string>("42"));
        WhenModal([](QWidget* dialog) { static_cast<GoToDialog*>(dialog)->CancelButton()->click(); });
        // Cancel yields no value at all, not an empty string.
        QCOMPARE(window_->AskPageNumber(), std::nullopt);
    }

    void customZoomDialogStaysOpenUntilAccepted() {
        window_->resize(600, 400);
        window_->show();
        std::vector<std::string> asked;
        // The callback refuses "1" and accepts anything else; the dialog stays open until it
        // accepts.
        auto accept = [&](const std::string& t) {
            asked.push_back(t);
            return t != "1";
        };
        WhenModal([](QWidget* dialog) {
            auto* zoom = static_cast<CustomZoomDialog*>(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("dialog208"));
            QCOMPARE(dialog->windowTitle(), Utf8(text::kCustomZoomCaption));
            QVERIFY(Texts(dialog).contains(Utf8(text::kCustomZoomPrompt)));
            QVERIFY(Texts(dialog).contains(Utf8(text::kCustomZoomLabel)));
            QCOMPARE(zoom->Edit()->objectName(), QStringLiteral("edit202"));
            QCOMPARE(zoom->Edit()->text(), QStringLiteral("100"));
            zoom->Edit()->setText("1");
            zoom->OkButton()->click();
            QVERIFY(dialog->isVisible());  // refused: stays open
            zoom->Edit()->setText("150");
            zoom->OkButton()->click();
        });
        QCOMPARE(window_->AskCustomZoom(accept), std::optional<std::string>("150"));
        // Both attempts reach the callback in order, the refused one included.
        QCOMPARE(asked, std::vector<std::string>({"1", "150"}));
    }

    // Through the core: OK in dialog 292 asks the warning box (owned by the
    // dialog); its answer decides what is written.
    void serverAddressDialogWithItsWarning() {
        window_->resize(600, 400);
        window_->show();
        // The recorder answers Ok to the warning, so the new address is written.
        MessageBoxRecorder boxes(viewer::Answer::Ok);
        WhenModal([](QWidget* dialog) {
            auto* address = static_cast<ServerAddressDialog*>(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("dialog292"));
            QCOMPARE(dialog->windowTitle(), Utf8(text::kServerDialogCaption));
            QStringList texts = Texts(dialog);
            QVERIFY(texts.contains(Utf8(text::kServerDialogPrompt)));
            QVERIFY(texts.contains(Utf8(text::kServerDialogNote)));
            QVERIFY(texts.contains(Utf8(text::kServerDialogLabel)));
            QCOMPARE(address->Edit()->objectName(), QStringLiteral("edit213"));
            QCOMPARE(dialog->focusWidget(), address->Edit());
            address->Edit()->setText("http://127.0.0.1:9/other");
            address->OkButton()->click();
        });
        window_->RunCommand(viewer::command::kServerAddress);
        QCOMPARE(boxes.requests.size(), size_t(1));
        QCOMPARE(boxes.requests[0].text, std::string(text::kServerAddressWarning));
        QCOMPARE(boxes.requests[0].caption, std::string(text::kCaptionWarning));
        QCOMPARE(boxes.requests[0].buttons, viewer::Buttons::OkCancel);
        // The configuration lives in the home folder given to the settings.
        QCOMPARE(window_->Core().ConfigPath(), home_ / "config.ini");
        std::ifstream config(home_ / "config.ini");
        std::string all((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
        QVERIFY(all.find("UrlLink=http://127.0.0.1:9/other") != std::string::npos);
    }

    // The real box: texts, icon, buttons in the viewer's language.
    void messageBoxesKeepTextCaptionIconAndButtons() {
        // Fields in order: owner, text, caption, icon, buttons.
        viewer::MessageBoxRequest request{viewer::Owner::Viewer, text::kServerAddressWarning,
                                          text::kCaptionWarning, viewer::Icon::Warning,
                                          viewer::Buttons::OkCancel};
        // MakeMessageBox only builds the box; nothing is shown until ShowMessageBox.
        auto box = folio::qt::MakeMessageBox(window_.get(), request);
        QCOMPARE(box->text(), Utf8(text::kServerAddressWarning));
        QCOMPARE(box->windowTitle(), Utf8(text::kCaptionWarning));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        request.icon = viewer::Icon::None;
        request.buttons = viewer::Buttons::Ok;
        box = folio::qt::MakeMessageBox(nullptr, request);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        // With Ok only, the box has no Cancel button.
        QVERIFY(box->button(QMessageBox::Cancel) == nullptr);
        // Shown for real: Escape on an OK/Cancel box answers Cancel.
        request.buttons = viewer::Buttons::OkCancel;
        // Escape on an OK/Cancel box answers Cancel, and Return answers Ok.
        WhenModal([](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
        QCOMPARE(folio::qt::ShowMessageBox(nullptr, request), viewer::Answer::Cancel);
        WhenModal([](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Return); });
        QCOMPARE(folio::qt::ShowMessageBox(nullptr, request), viewer::Answer::Ok);
    }

    void waitCursorNests() {
        // Calls nest: the override cursor stays until as many false calls as true ones have been
        // made.
        folio::qt::SetWaitCursor(true);
        folio::qt::SetWaitCursor(true);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        folio::qt::SetWaitCursor(false);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        folio::qt::SetWaitCursor(false);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        folio::qt::SetWaitCursor(false);  // unmatched: no effect
        // An extra false leaves the depth at 0, never negative.
        QCOMPARE(folio::qt::WaitCursorDepth(), 0);
    }

    void markerBarsArePainted() {
        window_->resize(300, 200);
        // The bar spans x 280 to 285, so x = 282 is inside it and x = 270 shows the window
        // background.
        window_->FillRect(viewer::Rect{280, 38, 285, 160}, viewer::Fill::Black);
        QImage shown = window_->grab().toImage();
        QCOMPARE(shown.pixelColor(282, 100), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(270, 100), QColor(176, 176, 255));
        // Filling with Background paints the bar back to the surrounding colour.
        window_->FillRect(viewer::Rect{280, 38, 285, 160}, viewer::Fill::Background);
        QCOMPARE(window_->grab().toImage().pixelColor(282, 100), QColor(176, 176, 255));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
