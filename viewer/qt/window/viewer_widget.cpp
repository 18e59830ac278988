/*
 * Implements the Qt side of the viewer window. The widget builds its own toolbar and status bar,
 * then creates the ViewerWindow core with itself as the window port. It forwards document loads
 * and toolbar and menu commands to that core. The core calls back through the port methods to set
 * pane text, show message boxes and dialogs, paint black bars, open the context menu and create
 * cell hosts whose PageCanvas reports each painted page. A load or command sets prefetchPending_,
 * and the first painted page after it schedules a single prefetch of the next page into the
 * PageStore.
 */
#include "viewer_widget.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "canvas/cell_host.hpp"
#include "dialogs.hpp"
#include "folio/paths.hpp"
#include "folio/qt/message_box.hpp"
#include "folio/qt/wait_cursor.hpp"
#include "toolbar_icons.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

// Q_INIT_RESOURCE must be used outside any namespace, so it lives in this file-scope function. It
// registers the compiled icons resource so that ":/folio/icons/" paths resolve.
static void InitialiseIconResources() { Q_INIT_RESOURCE(icons); }

namespace folio::view {

namespace {

namespace viewer = folio::viewer;
namespace layout = folio::viewer::layout;
namespace text = folio::viewer::text;

const QColor kBackground(0xB0, 0xB0, 0xFF);  // RGB(176, 176, 255)
// The order matches the four labels BuildStatusBar creates and the width arrays passed to
// LayoutStatusBar; Pane() maps an id to its index through it.
constexpr int kPaneIds[] = {viewer::pane::kMessage, viewer::pane::kPage, viewer::pane::kZoom,
                            viewer::pane::kTime};

QRect ToQRect(const viewer::Rect& rect) { return QRect(rect.left, rect.top, rect.width(), rect.height()); }

}  // namespace

// Members are initialised in declaration order (decrypt_, fetch_, shell_, store_, core_). A null
// fetch or shell port is replaced by CurlFetch or DesktopShell.
ViewerWidget::ViewerWidget(viewer::ViewerSettings settings, QWidget* parent,
                           std::unique_ptr<viewer::FetchPort> fetch, std::unique_ptr<viewer::ShellPort> shell)
    : QWidget(parent),
      decrypt_(settings.libraries.decrypt),
      fetch_(fetch ? std::move(fetch) : std::make_unique<viewer::CurlFetch>()),
      shell_(shell ? std::move(shell) : std::make_unique<viewer::DesktopShell>()) {
    InitialiseIconResources();
    setObjectName(QStringLiteral("viewerWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    BuildToolBar();
    BuildStatusBar();
    // The core is created after the toolbar and panes exist, so port calls from it find them. It
    // holds references to *fetch_ and *shell_, which are owned here.
    core_ = std::make_unique<viewer::ViewerWindow>(*this, *fetch_, *shell_, std::move(settings));
    // Only the exact value "0" turns prefetching off; any other value, or no variable, keeps the
    // store's setting.
    if (qEnvironmentVariableIsSet("FOLIO_PREFETCH") && qgetenv("FOLIO_PREFETCH") == "0")
        SetPrefetching(false);
}

ViewerWidget::~ViewerWidget() {
    // The filter sits on the top-level window, which may outlive this widget, so it must be
    // removed here.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    // Clears the document: cells (and their canvases) go before the widgets.
    core_->OnDestroy();
    // The explicit reset destroys the core inside this body, while the child widgets and the ports
    // it references still exist.
    core_.reset();
}

void ViewerWidget::BuildToolBar() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar%1").arg(viewer::resource::kToolbar));
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setStyleSheet(QStringLiteral(
        "QToolBar { border: none; border-bottom: 1px solid #c4cedb; spacing: 1px; padding: 1px 4px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7f9fc, stop:1 #e6ecf4); }"
        "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px; }"
        "QToolButton:hover { border-color: #9fb6d6; background: #dde8f6; }"
        "QToolButton:pressed { background: #c5d6ee; }"));
    // Zero entries in the button list become separators.
    for (int command : viewer::kToolbarButtons) {
        if (command == 0) {
            toolbar_->addSeparator();
            continue;
        }
        // The action has an icon and empty text. The command id is stored as its data and in its
        // object name, and the lambda captures the id by value.
        QAction* action =
            toolbar_->addAction(QIcon(QStringLiteral(":/folio/icons/") + ToolbarIconFile(command)), {});
        action->setData(command);
        action->setObjectName(QStringLiteral("command%1").arg(command));
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
}

void ViewerWidget::BuildStatusBar() {
    statusBar_ = new QWidget(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setWindowTitle(QString::fromUtf8(text::kStatusBarName));
    statusBar_->setAutoFillBackground(true);
    statusBar_->setStyleSheet(QStringLiteral(
        "#statusBar { background: #e9eef5; border-top: 1px solid #c4cedb; }"
        "#statusBar QLabel { border: 1px solid #c9d2de; border-radius: 2px; background: #f6f8fb;"
        " padding: 0 3px; color: #1e2837; }"));
    // Initial texts for the message, page, zoom and time panes, in kPaneIds order; the last two
    // start empty.
    const char* initial[] = {text::kVersion, text::kPagePaneInitial, "", ""};
    for (int i = 0; i < 4; ++i) {
        auto* pane = new QLabel(QString::fromUtf8(initial[i]), statusBar_);
        pane->setObjectName(QStringLiteral("pane%1").arg(kPaneIds[i]));
        pane->setTextFormat(Qt::PlainText);
        panes_.push_back(pane);
    }
    grip_ = new QSizeGrip(statusBar_);
    LayoutStatusBar(layout::kInitialPaneWidths, 4);
}

// Panes side by side from the left with the given widths; the size grip in
// the bottom right corner.
void ViewerWidget::LayoutStatusBar(const int* widths, int count) {
    const int height = layout::kStatusBarHeight;
    // Each pane starts at x, is 2 pixels narrower than its slot and is inset 4 pixels top and
    // bottom. For example, widths {100,80} place pane 0 at x=2 with width 98 and pane 1 at x=102
    // with width 78. Negative widths clamp to 0, and widths beyond the existing panes are ignored.
    int x = 2;
    for (int i = 0; i < count && i < int(panes_.size()); ++i) {
        const int width = std::max(0, widths[i]);
        panes_[size_t(i)]->setGeometry(x, 4, std::max(0, width - 2), height - 8);
        x += width;
    }
    // The grip uses the status bar's current width, so callers must size the status bar first.
    const QSize grip = grip_->sizeHint();
    grip_->setGeometry(statusBar_->width() - grip.width(), height - grip.height(), grip.width(),
                       grip.height());
}

// Returns nullptr for an unknown id, and SetPaneText then does nothing.
QLabel* ViewerWidget::Pane(int paneId) const {
    for (size_t i = 0; i < 4; ++i)
        if (kPaneIds[i] == paneId) return panes_[i];
    return nullptr;
}

void ViewerWidget::LoadDocument(const std::string& text) {
    // The flag is set before the call so that the page painted as a result triggers a prefetch.
    prefetchPending_ = true;
    core_->LoadDocument(text);
}

void ViewerWidget::RunCommand(int commandId) {
    prefetchPending_ = true;
    core_->OnCommand(commandId);
}

void ViewerWidget::SetPaneText(int paneId, const std::string& text) {
    if (QLabel* pane = Pane(paneId)) {
        pane->setText(QString::fromStdString(text));
        // repaint() paints synchronously, unlike update(), which waits for the event loop.
        pane->repaint();  // shown at once, also while a download blocks
    }
}

viewer::Answer ViewerWidget::ShowMessage(const viewer::MessageBoxRequest& request) {
    QWidget* owner = nullptr;
    switch (request.owner) {
        case viewer::Owner::Viewer:
            owner = window();
            break;
        case viewer::Owner::Dialog:
            // For Owner::Dialog the box belongs to the open modal widget, such as a dialog whose
            // callback is running, or to the top-level window if there is none. Owner::None passes
            // a null owner.
            owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window();
            break;
        case viewer::Owner::None:
            break;
    }
    return folio::qt::ShowMessageBox(owner, request);
}

std::optional<std::string> ViewerWidget::AskServerAddress(
    const std::string& shown, const std::function<std::string(const std::string&)>& confirm) {
    // The dialog lives on the stack; exec() blocks in a local event loop, and Result() is copied
    // out before the dialog is destroyed.
    ServerAddressDialog dialog(window(), shown, confirm);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

std::optional<std::string> ViewerWidget::AskPageNumber() {
    GoToDialog dialog(window());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The result may be an empty string, because the validator accepts an empty field.
    return dialog.Edit()->text().toStdString();
}

std::optional<std::string> ViewerWidget::AskCustomZoom(
    const std::function<bool(const std::string&)>& accept) {
    CustomZoomDialog dialog(window(), accept);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Edit()->text().toStdString();
}

std::optional<std::string> ViewerWidget::PickFolder(const std::string& title) {
    // An injected picker replaces the Qt dialog entirely, and its answer is returned unchanged.
    if (folderPicker_) return folderPicker_(title);
    const QString folder = QFileDialog::getExistingDirectory(window(), QString::fromStdString(title),
                                                             QString(), QFileDialog::ShowDirsOnly);
    // Cancelling the Qt dialog yields an empty string, which is reported as nullopt.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

void ViewerWidget::SetFolderPicker(std::function<std::optional<std::string>(const std::string&)> picker) {
    folderPicker_ = std::move(picker);
}

void ViewerWidget::SetWaitCursor(bool on) { folio::qt::SetWaitCursor(on); }

void ViewerWidget::FillRect(const viewer::Rect& rect, viewer::Fill fill) {
    const QRect area = ToQRect(rect);
    if (area.isEmpty()) return;
    // Bars lying wholly inside the new area are dropped, so any non-black fill clears them and a
    // black fill replaces them with one bar. For example, a bar (0,0,10,10) followed by a black
    // fill of (0,0,20,20) leaves only the larger bar. Bars that only partly overlap stay.
    std::erase_if(blackBars_, [&](const QRect& bar) { return area.contains(bar); });
    if (fill == viewer::Fill::Black) blackBars_.push_back(area);
    update(area);
}

std::vector<QRect> ViewerWidget::BlackBars() const { return blackBars_; }

void ViewerWidget::ShowContextMenu(viewer::Point screen) {
    // Closing the previous menu deletes it, because of WA_DeleteOnClose, and its QPointer becomes
    // null.
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu%1").arg(viewer::resource::kContextMenu));
    menu->setTitle(QString::fromUtf8(text::kContextMenuTitle));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const text::MenuPopup& popup : text::kContextMenu) {
        // A null popup title becomes a top-level separator, and a null item text becomes a
        // separator inside the submenu.
        if (popup.title == nullptr) {
            menu->addSeparator();
            continue;
        }
        QMenu* sub = menu->addMenu(QString::fromUtf8(popup.title));
        for (const text::MenuItem& item : popup.items) {
            if (item.text == nullptr) {
                sub->addSeparator();
                continue;
            }
            const int command = item.command;
            QAction* action = sub->addAction(QString::fromUtf8(item.text));
            action->setData(command);
            if (const char* icon = ToolbarIconFile(command))
                action->setIcon(QIcon(QStringLiteral(":/folio/icons/") + icon));
            connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        }
    }
    menu_ = menu;
    // popup() does not block; commands arrive later through the triggered connections.
    menu->popup(QPoint(screen.x, screen.y));
}

void ViewerWidget::FocusViewer() { setFocus(Qt::OtherFocusReason); }

viewer::Size ViewerWidget::ClientSize() { return viewer::Size{width(), height()}; }

std::unique_ptr<viewer::CellHost> ViewerWidget::CreateCellHost(const viewer::Rect& rect) {
    // Each new host replaces canvas_, so prefetch sizing uses the most recently created canvas.
    // Every canvas's pagePainted signal is connected.
    auto host = std::make_unique<CanvasCellHost>(store_, this, rect);
    canvas_ = &host->Canvas();
    connect(canvas_, &PageCanvas::pagePainted, this, &ViewerWidget::OnPagePainted);
    return host;
}

void ViewerWidget::SetPrefetching(bool on) { store_.SetPrefetching(on); }

void ViewerWidget::OnPagePainted() {
    emit pageShown();
    // Only the first page painted after a load or command schedules a prefetch. The zero-delay
    // timer runs it once control returns to the event loop, after painting.
    if (!prefetchPending_) return;
    prefetchPending_ = false;
    QTimer::singleShot(0, this, &ViewerWidget::PrefetchNextPage);
}

// The next page deciphered here, on the window's thread like every library
// call, into a file of its own; the store's worker decodes it.
void ViewerWidget::PrefetchNextPage() {
    if (!store_.Prefetching() || !canvas_ || core_->CellCount() == 0) return;
    const std::vector<std::string>& pages = core_->PageList();
    const int next = core_->CurrentPage() + 1;
    // next is the page after the current one. A current page of 0 or less is rejected, as is a
    // next page beyond the page count or the page list. For example, current page 3 of 5 reads
    // pages[3].
    if (next < 2 || next > core_->PageCount() || next > int(pages.size())) return;
    const std::string source = folio::paths::Join(core_->TempFolder(), pages[size_t(next - 1)]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return;
    // The hint size is in device pixels, rounded: 801 pixels at ratio 1.25 gives 1001.25, plus 0.5
    // is 1001.75, truncated to 1001.
    PrefetchHint hint{core_->FitMode(), QSize(int(canvas_->width() * canvas_->devicePixelRatioF() + 0.5),
                                              int(canvas_->height() * canvas_->devicePixelRatioF() + 0.5))};
    const std::string name = folio::paths::FileName(source);
    // The extension runs from the first dot: "p.04.tif" gives ".04.tif", and a name with no dot
    // gets ".tif".
    const size_t dot = name.find('.');
    const std::string extension = dot == std::string::npos ? ".tif" : "." + name.substr(dot + 1);
    std::optional<std::string> copy =
        folio::paths::MakeUniqueTempFile(core_->TempFolder(), "ahead-", extension);
    // A return of 0 from decrypt_ counts as success, and the copy is passed with true.
    if (copy && decrypt_ && decrypt_(source, *copy) == 0) {
        store_.Prefetch(*copy, true, hint);
        return;
    }
    // A copy left over after a failed or absent decrypt is deleted, and the original is passed
    // with false.
    if (copy) std::filesystem::remove(*copy, ec);
    store_.Prefetch(source, false, hint);  // shown unchanged when it cannot be deciphered
}

void ViewerWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // WA_OpaquePaintEvent is set, so every exposed rect is filled with the background first and
    // the black bars are drawn over it.
    painter.fillRect(event->rect(), kBackground);
    for (const QRect& bar : blackBars_) painter.fillRect(bar, Qt::black);
}

void ViewerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    toolbar_->setGeometry(0, 0, width(), layout::kToolbarHeight);
    // The status bar is placed before LayoutStatusBar, which reads its new width for the grip. The
    // fourth pane gets whatever width remains after kPaneWidthsUsed, so it grows and shrinks with
    // the window.
    statusBar_->setGeometry(0, height() - layout::kStatusBarHeight, width(), layout::kStatusBarHeight);
    const int widths[] = {layout::kPaneWidths[0], layout::kPaneWidths[1], layout::kPaneWidths[2],
                          width() - layout::kPaneWidthsUsed};
    LayoutStatusBar(widths, 4);
    core_->OnResize(width(), height());
}

void ViewerWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The filter is installed only when the widget is embedded in another top-level window, and is
    // moved if it has been reparented to a different one.
    if (window() != this && watchedWindow_ != window()) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // Spontaneous show and hide events from the window system are skipped here; minimising is
    // handled through eventFilter instead.
    if (!event->spontaneous()) ShownOrHidden(true);
}

void ViewerWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) ShownOrHidden(false);
}

// The top-level window minimised and restored (or unmapped and mapped) shows
// and hides the viewer too.
bool ViewerWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && isVisible()) {
        if (event->type() == QEvent::WindowStateChange) {
            const bool minimised = watchedWindow_->windowState() & Qt::WindowMinimized;
            // hiddenByWindow_ ensures that repeated state changes report each minimise or restore
            // only once.
            if (minimised != hiddenByWindow_) {
                hiddenByWindow_ = minimised;
                ShownOrHidden(!minimised);
            }
        }
    }
    // The event is never consumed; it always continues to the base filter.
    return QWidget::eventFilter(watched, event);
}

// The core takes the page off the component when the window is shown or
// hidden; once shown again, the current page is bound anew (from the page
// store, without decoding it again).
void ViewerWidget::ShownOrHidden(bool visible) {
    core_->OnShowWindow();
    // The page is rebound only when the window becomes visible, cell 0 is visible and a page is
    // current (1 or more).
    if (visible && core_->CellVisible(0) && core_->CurrentPage() >= 1) core_->ShowPage(core_->CurrentPage());
}

}  // namespace folio::view
