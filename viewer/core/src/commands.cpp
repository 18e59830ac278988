// The command handler: navigation, zoom, fitting and rotation, and the guard
// around every page command.
#include <cstdlib>

#include "viewer/answer.hpp"

#include "component_calls.hpp"
#include "viewer/messages.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::viewer {
namespace {

// Zoom results from kZoomMin up to, but not including, kZoomLimit are applied; any other result
// leaves the zoom as it was.
constexpr float kZoomMin = 2.0f;
constexpr float kZoomLimit = 6554.0f;  // a zoom must stay below this
// The inclusive range of whole numbers the custom zoom dialog accepts.
constexpr int kCustomZoomMin = 2;
constexpr int kCustomZoomMax = 2000;

enum NavigationKind { kGoTo = 0, kFirst = 1, kPrevious = 2, kNext = 3, kLast = 4 };

// Maps a page command id to the name shown in the message pane after the command runs; any other
// id gives an empty string.
const char* CommandName(int id) {
    switch (id) {
        case command::kZoom25:
            return text::kNameZoom25;
        case command::kZoom50:
            return text::kNameZoom50;
        case command::kZoom100:
            return text::kNameZoom100;
        case command::kZoom200:
            return text::kNameZoom200;
        case command::kZoomIn:
            return text::kNameZoomIn;
        case command::kZoomOut:
            return text::kNameZoomOut;
        case command::kCustomZoom:
            return text::kNameCustomZoom;
        case command::kFitWindow:
            return text::kNameFitWindow;
        case command::kFitWidth:
            return text::kNameFitWidth;
        case command::kFitHeight:
            return text::kNameFitHeight;
        case command::kRotateRight:
            return text::kNameRotateRight;
        case command::kRotateLeft:
            return text::kNameRotateLeft;
        case command::kRotate180:
            return text::kNameRotate180;
        case command::kSave:
            return text::kNameSave;
        case command::kPrint:
            return text::kNamePrint;
        default:
            return "";
    }
}

}  // namespace

// Ignores notify codes other than 0. Server address and refresh are handled directly. Navigation
// commands go to NavigatePage once pages exist. Every other id goes to RunPageCommand, but only
// when pages exist and the selected cell is visible.
void ViewerWindow::OnCommand(int commandId, int notifyCode) {
    if (notifyCode != 0) return;
    switch (commandId) {
        case command::kServerAddress:
            ServerAddressCommand();
            return;
        case command::kRefresh:
            // Refresh loads the document again from storedImageNumber_.
            LoadDocument(std::string(storedImageNumber_));
            return;
        case command::kFirstPage:
        case command::kPreviousPage:
        case command::kNextPage:
        case command::kLastPage:
        case command::kGoToPage: {
            if (pageList_.empty()) return;
            // The command ids map onto NavigationKind, with kGoToPage falling through to kGoTo.
            const int kind = commandId == command::kFirstPage      ? kFirst
                             : commandId == command::kPreviousPage ? kPrevious
                             : commandId == command::kNextPage     ? kNext
                             : commandId == command::kLastPage     ? kLast
                                                                   : kGoTo;
            NavigatePage(kind);
            return;
        }
        default:
            if (pageList_.empty()) return;
            // With no cell selected yet, cell 0 is selected first so that the command acts on it.
            if (selectedCell_ < 0) SetImageIndex(0);
            if (!CellVisible(selectedCell_)) return;
            RunPageCommand(commandId);
    }
}

// Runs one page command inside a single guard, so a ComponentError from any zoom, fit, rotate,
// save or print step shows a failure text and a box. Afterwards the zoom pane is refreshed and the
// message pane is set to the command's name, which also happens after a failure.
void ViewerWindow::RunPageCommand(int commandId) {
    try {
        // Only the rotate cases use this pointer; the other helpers fetch the current component
        // themselves.
        PageComponent* component = CurrentComponent();
        switch (commandId) {
            case command::kZoom25:
                SetZoom(25.0f);
                break;
            case command::kZoom50:
                SetZoom(50.0f);
                break;
            case command::kZoom100:
                SetZoom(100.0f);
                break;
            case command::kZoom200:
                SetZoom(200.0f);
                break;
            case command::kZoomIn:
                ZoomBy(1.25f);
                break;
            case command::kZoomOut:
                ZoomBy(0.75f);
                break;
            case command::kCustomZoom:
                CustomZoom();
                break;
            case command::kFitWindow:
                Fit(fit::kWindow);
                break;
            case command::kFitWidth:
                Fit(fit::kWidth);
                break;
            case command::kFitHeight:
                Fit(fit::kHeight);
                break;
            case command::kRotateRight:
                detail::Call(*component, dispid::kRotateRight);
                break;
            case command::kRotateLeft:
                detail::Call(*component, dispid::kRotateLeft);
                break;
            case command::kRotate180:
                detail::Call(*component, dispid::kRotate180);
                break;
            case command::kSave:
                // A SavePages result of 0 reports success naming firstHtmlPage_; any other result
                // shows nothing here.
                if (SavePages() == 0)
                    ShowBox(Owner::Viewer, detail::FormatWith(text::kSaveSucceededFormat, firstHtmlPage_),
                            text::kCaptionInformation, Icon::Information);
                break;
            case command::kPrint:
                PrintCurrentPage();
                break;
            default:
                break;  // help, about and unknown ids have no action of their own
        }
    } catch (const detail::ComponentError&) {
        window_.SetPaneText(pane::kMessage, text::kImageOperationFailedPane);
        ShowBox(Owner::Viewer, text::kImageOperationFailed, text::kCaptionError, Icon::Information);
    }
    detail::IgnoringErrors([&] { RefreshZoomPane(); });
    window_.SetPaneText(pane::kMessage, CommandName(commandId));
}

// Sets an absolute zoom percentage and redraws. It then switches to explicit zoom, so OnResize
// stops fitting the page again.
void ViewerWindow::SetZoom(float zoom) {
    PageComponent& component = *CurrentComponent();
    detail::Put(component, dispid::kZoom, zoom);
    detail::Call(component, dispid::kRedraw);
    fitMode_ = fit::kExplicitZoom;
}

// Multiplies the current zoom by factor, so 100 becomes 125 with 1.25 and 75 with 0.75. A product
// outside the limits leaves the zoom unchanged, but explicit zoom is set either way.
void ViewerWindow::ZoomBy(float factor) {
    PageComponent& component = *CurrentComponent();
    const float zoom = detail::AsFloat(detail::Get(component, dispid::kZoom));
    const float next = zoom * factor;  // single precision, as the component keeps it
    if (next >= kZoomMin && next < kZoomLimit) {
        detail::Put(component, dispid::kZoom, next);
        detail::Call(component, dispid::kRedraw);
    }
    fitMode_ = fit::kExplicitZoom;
}

// The dialog is given accept, which rejects numbers outside kCustomZoomMin to kCustomZoomMax with
// a hint box. No answer becomes an empty string and changes no zoom, yet explicit zoom is still
// set.
void ViewerWindow::CustomZoom() {
    auto accept = [&](const std::string& typed) {
        const int n = ReadNumber(typed.data(), typed.data() + typed.size());
        if (n < kCustomZoomMin || n > kCustomZoomMax) {
            ShowBox(Owner::None, text::kCustomZoomRange, text::kCaptionHint, Icon::Warning);
            return false;
        }
        return true;
    };
    const std::string typed = window_.AskCustomZoom(accept).value_or("");
    if (!typed.empty()) {
        // The accepted text is parsed again as a floating-point number and checked against the
        // same limits as ZoomBy.
        const float zoom = static_cast<float>(std::strtod(typed.c_str(), nullptr));
        if (zoom >= kZoomMin && zoom < kZoomLimit) {
            PageComponent& component = *CurrentComponent();
            detail::Put(component, dispid::kZoom, zoom);
            detail::Call(component, dispid::kRedraw);
        }
    }
    fitMode_ = fit::kExplicitZoom;
}

// The mode is recorded before the component call, so fitMode_ changes even when the call fails.
void ViewerWindow::Fit(int mode) {
    fitMode_ = mode;
    detail::Call(*CurrentComponent(), dispid::kFit, {static_cast<int16_t>(mode)});
}

// A one-page document ignores navigation. Otherwise fitMode_ becomes fit-to-width, even when no
// move follows. First, previous, next and last stop at the ends, and go-to clamps the typed number
// into 1 to pageCount_.
void ViewerWindow::NavigatePage(int kind) {
    if (pageCount_ == 1) return;
    fitMode_ = fit::kWidth;
    switch (kind) {
        case kFirst:
            if (currentPage_ != 1) ShowPage(1);
            break;
        case kPrevious:
            if (currentPage_ != 1) ShowPage(currentPage_ - 1);
            break;
        case kNext:
            if (currentPage_ != pageCount_) ShowPage(currentPage_ + 1);
            break;
        case kLast:
            if (currentPage_ != pageCount_) ShowPage(pageCount_);
            break;
        case kGoTo: {
            std::optional<std::string> typed = window_.AskPageNumber();
            if (!typed) return;
            // With 10 pages, "0" gives 1 and "15" gives 10.
            int n = ReadNumber(typed->data(), typed->data() + typed->size());
            if (n < 1) n = 1;
            if (n >= pageCount_) n = pageCount_;
            ShowPage(n);
            break;
        }
        default:
            break;
    }
}

}  // namespace folio::viewer
