// Display cells: creating the cell, binding a page file to its component,
// the marker bar, showing pages, the layout and the component's events.
#include <filesystem>
#include <system_error>

#include "component_calls.hpp"
#include "folio/paths.hpp"
#include "viewer/messages.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::viewer {
namespace {

// Uses the error_code overload, so a missing or unreadable path gives false instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The bar is a strip kMarkerWidth wide, just right of the cell and as tall as the cell; a cell
// with right edge 200 gets a bar from 200 to 200 + kMarkerWidth.
Rect MarkerBar(const Rect& cell) {
    return Rect{cell.right, cell.top, cell.right + layout::kMarkerWidth, cell.bottom};
}

}  // namespace

// Puts the page text in the page pane, then builds one cell inset by kCellGap on every side of the
// image area and binds it to the current page's file name.
void ViewerWindow::ShowImage() {
    window_.SetPaneText(pane::kPage, PageText());
    Rect area = ImageArea();
    const int gap = layout::kCellGap;
    // With area 0,40,800,560 and a gap of 4, the cell becomes 4,44,796,556.
    Rect rect{area.left + gap, area.top + gap, area.right - gap, area.bottom - gap};
    // A count item can announce pages that were never written: then the cell shows nothing.
    const bool inList = currentPage_ >= 1 && currentPage_ <= static_cast<int>(pageList_.size());
    CreateImgCtrl(rect, inList ? pageList_[static_cast<size_t>(currentPage_ - 1)] : std::string());
}

// Creates a component host at rect and appends it as a new cell. The cell then either displays the
// page file from the temp folder, or has its component's path cleared. Afterwards cell 0 is
// selected and the host's events are connected under the new cell's index. When no host can be
// created, a warning box is shown and no cell is added.
void ViewerWindow::CreateImgCtrl(const Rect& rect, const std::string& pageFileName) {
    std::unique_ptr<CellHost> host = window_.CreateCellHost(rect);
    if (!host) {
        ShowBox(Owner::Viewer, text::kComponentUnavailable, text::kCaptionError, Icon::Warning);
        return;
    }
    PageComponent& component = host->Component();
    // Settings the component makes of what it will; their failures change nothing here.
    detail::IgnoringErrors([&] { detail::Put(component, dispid::kCreationSetting33, false); });
    detail::IgnoringErrors([&] { detail::Put(component, dispid::kCreationSetting38, true); });
    detail::IgnoringErrors([&] { detail::Put(component, dispid::kCreationSetting24, int32_t{23}); });
    detail::IgnoringErrors([&] { detail::Put(component, dispid::kCreationSetting32, true); });

    // The index is the cell count taken before push_back, which is exactly the position the new
    // cell gets in cells_.
    const int index = CellCount();
    cells_.push_back(Cell{std::move(host), rect, 0, 0, false});
    const std::string path = paths::Join(tempFolder_, pageFileName);
    // An empty name, or a joined path that is not a regular file, takes the else branch: the
    // component's path is cleared and the cell is marked not visible.
    if (!pageFileName.empty() && IsFile(path)) {
        // A refresh of 1 makes DisplayPageFile redraw at once.
        DisplayPageFile(index, component, path, 1);
        detail::IgnoringErrors([&] { detail::Put(component, dispid::kFirstBindSetting, int32_t{1}); });
        cells_[static_cast<size_t>(index)].visible = 1;
    } else {
        detail::IgnoringErrors([&] { detail::Put(component, dispid::kFilePath, std::string()); });
        cells_[static_cast<size_t>(index)].visible = 0;
    }
    // Selecting cell 0 draws its marker bar, marks its page if the page is not yet marked, and
    // sets selectedCell_.
    SetImageIndex(0);
    Cell& cell = cells_[static_cast<size_t>(index)];
    // Events are connected last, with this cell's index, so the handlers receive that index as
    // their cell argument; connected keeps whether the hookup succeeded.
    cell.connected = cell.host->ConnectEvents(*this, index);
}

// Shows a decrypted copy of path when decryption returns 0, and otherwise path itself. It clears
// any image already shown, then sets the file path and two display settings. It applies fitMode_
// when that is a fit mode, redraws when refresh is 1 and refreshes the zoom pane. A component
// failure in that last step shows an error box with the component's description, or a generic text
// when the description is empty.
void ViewerWindow::DisplayPageFile(int cell, PageComponent& component, const std::string& path, int refresh) {
    (void)cell;
    std::string shown = path;
    if (!path.empty()) {
        std::string name = paths::FileName(path);
        std::string extension = "tif";
        // The extension is everything after the first dot of the file name, so "p1.tar.gz" gives
        // "tar.gz"; a name without a dot keeps "tif".
        if (size_t dot = name.find('.'); dot != std::string::npos) extension = name.substr(dot + 1);
        // With base "/tmp/x", "page.png" gives "/tmp/x.png", so every page with the same extension
        // uses the same copy path.
        std::string copy = decryptedCopyBase_ + "." + extension;
        // Without a decrypt function the result is nonzero, so the original path is shown; only a
        // result of exactly 0 switches to the copy.
        long result = settings_.libraries.decrypt ? settings_.libraries.decrypt(path, copy) : -102;
        if (result == 0) shown = copy;
    }

    // Clearing is best effort; a failure here does not stop the new file from being set below.
    detail::IgnoringErrors([&] {
        if (detail::AsBool(detail::Get(component, dispid::kImageShown))) {
            int32_t width = detail::AsInt(detail::Get(component, dispid::kImageWidth39));
            int32_t height = detail::AsInt(detail::Get(component, dispid::kImageHeight19));
            // The cleared region runs from 0,0 to the width and height the component reports for
            // its image.
            detail::Call(component, dispid::kClearRegion, {int32_t{0}, int32_t{0}, width, height});
            detail::Call(component, dispid::kClearDisplay);
        }
    });

    try {
        detail::Put(component, dispid::kFilePath, shown);
        detail::Put(component, dispid::kDisplaySetting17, int32_t{0});
        detail::Put(component, dispid::kDisplaySetting21, int32_t{3});
        // Only modes from kWindow through kHeight are sent to the component; any other fitMode_
        // leaves the component's zoom as it is.
        if (fitMode_ >= fit::kWindow && fitMode_ <= fit::kHeight)
            detail::Call(component, dispid::kFit, {static_cast<int16_t>(fitMode_)});
        if (refresh == 1) detail::Call(component, dispid::kRedraw);
        RefreshZoomPane();
    } catch (const detail::ComponentError& error) {
        ShowBox(Owner::Viewer,
                error.description.empty() ? std::string(text::kComponentCallFailed) : error.description,
                text::kCaptionError, Icon::None);
    }
}

// Makes cell the selected cell and draws its marker bar black. If the cell's page is not yet
// marked, the old marker strip is erased, the previously marked page's flag is cleared, and this
// page becomes the marked one. An out-of-range cell or an empty list changes nothing, not even the
// selection.
void ViewerWindow::SetImageIndex(int cell) {
    if (cell < 0 || cell >= CellCount() || markFlags_.empty() || pageList_.empty()) return;
    // The page under a cell is the 0-based index currentPage_ - 1 + cell; page 3 with cell 1 gives
    // index 3, the fourth page.
    const int page = (currentPage_ - 1) + cell;
    const Rect bar = MarkerBar(cells_[static_cast<size_t>(cell)].rect);
    if (page >= 0 && page < static_cast<int>(markFlags_.size())) {
        if (markFlags_[static_cast<size_t>(page)] == 0) {
            window_.FillRect(markerRect_, Fill::Background);
            // markedPage_ can be outside markFlags_, for example before any page has been marked,
            // so it is bounds-checked before its flag is cleared.
            if (markedPage_ >= 0 && markedPage_ < static_cast<int>(markFlags_.size()))
                markFlags_[static_cast<size_t>(markedPage_)] = 0;
            window_.FillRect(bar, Fill::Black);
            markFlags_[static_cast<size_t>(page)] = 1;
            markerRect_ = bar;
            markedPage_ = page;
        } else {
            // An already marked page only has its bar redrawn; markerRect_ and markedPage_ stay as
            // they are.
            window_.FillRect(bar, Fill::Black);
        }
    }
    // The selection moves even when the page index falls outside markFlags_.
    selectedCell_ = cell;
}

// Makes page the current 1-based page and rebinds each cell c to index page - 1 + c. A cell whose
// file exists shows it and has its marker bar drawn from markFlags_. A cell past the end of the
// list is cleared and hidden. The page pane is updated last.
void ViewerWindow::ShowPage(int page) {
    currentPage_ = page;
    // The old marker strip is erased first; the loop draws it again only for cells whose page is
    // marked.
    window_.FillRect(markerRect_, Fill::Background);
    for (int c = 0; c < CellCount(); ++c) {
        Cell& cell = cells_[static_cast<size_t>(c)];
        // Page 5 with three cells gives indices 4, 5 and 6.
        const int p = page - 1 + c;
        if (p >= 0 && p < static_cast<int>(pageList_.size())) {
            const std::string path = paths::Join(tempFolder_, pageList_[static_cast<size_t>(p)]);
            if (!IsFile(path)) continue;  // the cell keeps what it shows
            DisplayPageFile(c, cell.host->Component(), path, 1);
            cell.visible = 1;
            // The host is placed at its stored rect again, since the else branch of an earlier
            // call may have hidden it.
            cell.host->Place(cell.rect);
            const Rect bar = MarkerBar(cell.rect);
            // markerRect_ follows the last marked bar drawn, so a later SetImageIndex erases that
            // strip.
            if (p < static_cast<int>(markFlags_.size()) && markFlags_[static_cast<size_t>(p)] == 1) {
                window_.FillRect(bar, Fill::Black);
                markerRect_ = bar;
            } else {
                window_.FillRect(bar, Fill::Background);
            }
        } else {
            // Announced by the count item but never written.
            detail::IgnoringErrors(
                [&] { detail::Put(cell.host->Component(), dispid::kFilePath, std::string()); });
            cell.visible = 0;
            cell.host->Hide();
        }
    }
    window_.SetPaneText(pane::kPage, PageText());
}

// Lays the cells out in a rows_ by columns_ grid, in row-major order, over the area between the
// toolbar and the status bar. Then the current page is fitted again, unless an explicit zoom is in
// effect.
void ViewerWindow::OnResize(int width, int height) {
    Rect area{0, layout::kToolbarHeight, width, height - layout::kStatusBarHeight};
    const int gap = layout::kCellGap;
    // Each cell gets an equal share after one gap per column is taken off: width 800, gap 4 and 2
    // columns give (800 - 8) / 2 = 396. The remainder of the integer division stays unused on the
    // right.
    const int cellWidth = (area.width() - gap * columns_) / columns_;
    const int cellHeight = (area.height() - gap * rows_) / rows_;
    for (int c = 0; c < CellCount(); ++c) {
        // Cell c goes to row c / columns_ and column c % columns_; with 2 columns, cell 3 lands in
        // row 1, column 1.
        const int row = c / columns_;
        const int column = c % columns_;
        Rect rect;
        // Gaps follow each cell, so in the example above column 1 starts at 396 + 4 = 400.
        rect.left = area.left + (cellWidth + gap) * column;
        rect.top = area.top + (cellHeight + gap) * row;
        rect.right = rect.left + cellWidth;
        rect.bottom = rect.top + cellHeight;
        cells_[static_cast<size_t>(c)].rect = rect;
        cells_[static_cast<size_t>(c)].host->Place(rect);
    }
    PageComponent* component = CurrentComponent();
    // A zoom the user set explicitly is kept across resizes; a fit mode is applied again only
    // while an image is shown.
    if (component != nullptr && fitMode_ != fit::kExplicitZoom) {
        // A failing re-fit leaves the page as it was; nothing is reported.
        detail::IgnoringErrors([&] {
            if (detail::AsBool(detail::Get(*component, dispid::kImageShown)))
                detail::Call(*component, dispid::kFit, {static_cast<int16_t>(fitMode_)});
        });
    }
}

// Calls DisplayPageFile with an empty path and no redraw for every cell that has both a grid slot
// and a listed page. That clears any shown image, sets an empty file path and applies the fit
// mode. Afterwards cell 0 is selected if it is visible.
void ViewerWindow::OnShowWindow() {
    for (int c = 0; c < rows_ * columns_ && c < static_cast<int>(pageList_.size()) && c < CellCount(); ++c)
        DisplayPageFile(c, cells_[static_cast<size_t>(c)].host->Component(), std::string(), 0);
    if (CellVisible(0)) SetImageIndex(0);
}

void ViewerWindow::OnDestroy() { ClearDocument(); }

// Scrolls the current component by amount in direction; with no current component nothing happens,
// and component errors are ignored.
void ViewerWindow::ScrollCurrentPage(short direction, int amount) {
    PageComponent* component = CurrentComponent();
    if (component == nullptr) return;
    detail::IgnoringErrors([&] { detail::Call(*component, dispid::kScroll, {direction, int32_t{amount}}); });
}

// Records the button pressed on the cell, which OnClick reads later. A left press stores the
// component's scroll position and the mouse point as the start of a drag. A right press selects
// the cell and opens the context menu at the press point, converted to screen coordinates.
void ViewerWindow::OnButtonDown(int cell, int button, int /*shift*/, int x, int y) {
    if (cell < 0 || cell >= CellCount()) return;
    cells_[static_cast<size_t>(cell)].lastButton = button;
    if (button == input::kLeftButton) {
        // If reading the scroll position fails, drag_ keeps its earlier scroll values, while the
        // mouse point is still updated below.
        if (PageComponent* component = CurrentComponent()) {
            detail::IgnoringErrors([&] {
                drag_.scrollX = detail::AsInt(detail::Get(*component, dispid::kScrollX));
                drag_.scrollY = detail::AsInt(detail::Get(*component, dispid::kScrollY));
            });
        }
        drag_.mouseX = x;
        drag_.mouseY = y;
    } else if (button == input::kRightButton) {
        SetImageIndex(cell);
        Point screen = cells_[static_cast<size_t>(cell)].host->ToScreen(Point{x, y});
        window_.ShowContextMenu(screen);
    }
}

// While the left button is held, scrolls the current component by the distance the mouse moved
// since the last event, with both coordinates clamped at 0.
void ViewerWindow::OnMouseMove(int /*cell*/, int button, int /*shift*/, int x, int y) {
    PageComponent* component = CurrentComponent();
    if (button != input::kLeftButton || component == nullptr) return;
    // Dragging left scrolls right: scroll 100, last x 50 and current x 30 give 100 + 50 - 30 =
    // 120.
    int32_t newX = drag_.scrollX + drag_.mouseX - x;
    int32_t newY = drag_.scrollY + drag_.mouseY - y;
    if (newX < 0) newX = 0;
    if (newY < 0) newY = 0;
    detail::IgnoringErrors([&] {
        detail::Put(*component, dispid::kScrollX, newX);
        detail::Put(*component, dispid::kScrollY, newY);
    });
    // The start point moves to the current point and the scroll is read back, so each event
    // applies only the latest step, measured from where the component actually ended up.
    drag_.mouseX = x;
    drag_.mouseY = y;
    detail::IgnoringErrors([&] {
        drag_.scrollX = detail::AsInt(detail::Get(*component, dispid::kScrollX));
        drag_.scrollY = detail::AsInt(detail::Get(*component, dispid::kScrollY));
    });
}

// A left click selects the cell. Then, if the current component shows an image, the after-click
// call is made and the clicked cell's host takes focus.
void ViewerWindow::OnClick(int cell) {
    if (cell < 0 || cell >= CellCount()) return;
    // lastButton comes from OnButtonDown, so after a right press, which already selected the cell
    // there, the click does not select it again.
    if (cells_[static_cast<size_t>(cell)].lastButton == input::kLeftButton) SetImageIndex(cell);
    PageComponent* component = CurrentComponent();
    if (component == nullptr) return;
    detail::IgnoringErrors([&] {
        if (detail::AsBool(detail::Get(*component, dispid::kImageShown))) {
            detail::Call(*component, dispid::kAfterClick);
            cells_[static_cast<size_t>(cell)].host->Focus();
        }
    });
}

// Page Up and Page Down scroll by the window's client height, the arrow keys by
// layout::kArrowScroll, and any other key is ignored.
void ViewerWindow::OnKeyDown(int /*cell*/, int keyCode, int /*shift*/) {
    short direction = 0;
    int amount = layout::kArrowScroll;
    switch (keyCode) {
        case input::kKeyPageUp:
            direction = scroll::kUp;
            amount = window_.ClientSize().height;
            break;
        case input::kKeyPageDown:
            direction = scroll::kDown;
            amount = window_.ClientSize().height;
            break;
        case input::kKeyLeft:
            direction = scroll::kLeft;
            break;
        case input::kKeyUp:
            direction = scroll::kUp;
            break;
        case input::kKeyRight:
            direction = scroll::kRight;
            break;
        case input::kKeyDown:
            direction = scroll::kDown;
            break;
        default:
            return;
    }
    ScrollCurrentPage(direction, amount);
}

void ViewerWindow::OnDoubleClick(int /*cell*/) {}

}  // namespace folio::viewer
