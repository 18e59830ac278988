// ViewerWidget: the viewer window. It gives the viewer core its window port:
// the toolbar band (28 pixels) with the 18 command buttons, the image area in
// the background colour with the display cells (PageCanvas) and the marker
// bar, the four-pane status bar (30 pixels) with its size grip, message
// boxes, the three dialogs, the folder picker, the wait cursor and the
// context menu. Commands from the toolbar and the menu go to
// ViewerWindow::OnCommand. After a page is painted, the next page of the
// document is deciphered and decoded ahead (PageStore).
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/page_canvas.hpp"
#include "canvas/page_store.hpp"
#include "viewer/ports.hpp"
#include "viewer/viewer_window.hpp"

class QLabel;
class QSizeGrip;
class QToolBar;

namespace folio::view {

class ViewerWidget : public QWidget, public folio::viewer::WindowPort {
    Q_OBJECT

  public:
    // Fetch and shell default to libcurl and the desktop's programs.
    ViewerWidget(folio::viewer::ViewerSettings settings, QWidget* parent = nullptr,
                 std::unique_ptr<folio::viewer::FetchPort> fetch = nullptr,
                 std::unique_ptr<folio::viewer::ShellPort> shell = nullptr);
    ~ViewerWidget() override;

    folio::viewer::ViewerWindow& Core() { return *core_; }
    void LoadDocument(const std::string& text);
    void RunCommand(int commandId);

    // WindowPort.
    void SetPaneText(int paneId, const std::string& text) override;
    folio::viewer::Answer ShowMessage(const folio::viewer::MessageBoxRequest& request) override;
    std::optional<std::string> AskServerAddress(
        const std::string& shown, const std::function<std::string(const std::string&)>& confirm) override;
    std::optional<std::string> AskPageNumber() override;
    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>& accept) override;
    std::optional<std::string> PickFolder(const std::string& title) override;
    void SetWaitCursor(bool on) override;
    void FillRect(const folio::viewer::Rect& rect, folio::viewer::Fill fill) override;
    void ShowContextMenu(folio::viewer::Point screen) override;
    void FocusViewer() override;
    folio::viewer::Size ClientSize() override;
    std::unique_ptr<folio::viewer::CellHost> CreateCellHost(const folio::viewer::Rect& rect) override;

    // Replaces the folder picker (tests, scripted runs); empty puts back Qt's.
    void SetFolderPicker(std::function<std::optional<std::string>(const std::string&)> picker);
    void SetPrefetching(bool on);
    PageStore& Store() { return store_; }

    // Parts, for tests and tools.
    QToolBar* ToolBar() const { return toolbar_; }
    QWidget* StatusBar() const { return statusBar_; }
    QLabel* Pane(int paneId) const;
    PageCanvas* CurrentCanvas() const { return canvas_; }
    QMenu* LastContextMenu() const { return menu_; }
    std::vector<QRect> BlackBars() const;

  signals:
    // The current page has been painted (after a load or a command).
    void pageShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildToolBar();
    void BuildStatusBar();
    void LayoutStatusBar(const int* widths, int count);
    void ShownOrHidden(bool visible);
    void OnPagePainted();
    void PrefetchNextPage();

    std::function<long(const std::string&, const std::string&)> decrypt_;
    std::unique_ptr<folio::viewer::FetchPort> fetch_;
    std::unique_ptr<folio::viewer::ShellPort> shell_;
    PageStore store_;
    std::unique_ptr<folio::viewer::ViewerWindow> core_;

    QToolBar* toolbar_ = nullptr;
    QWidget* statusBar_ = nullptr;
    std::vector<QLabel*> panes_;
    QSizeGrip* grip_ = nullptr;
    QPointer<PageCanvas> canvas_;
    QPointer<QMenu> menu_;
    std::vector<QRect> blackBars_;
    std::function<std::optional<std::string>(const std::string&)> folderPicker_;
    QPointer<QWidget> watchedWindow_;
    bool prefetchPending_ = false;
    bool hiddenByWindow_ = false;
};

}  // namespace folio::view
