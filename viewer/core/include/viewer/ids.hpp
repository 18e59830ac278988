// Numbers the viewer logic shares with its windows: command ids of the toolbar
// and context menu, status pane ids, dispatch ids of the page display
// component, dialog ids and the key codes the component reports.
#pragma once

namespace folio::viewer {

namespace command {
inline constexpr int kZoom25 = 32772;
inline constexpr int kZoom50 = 32773;
inline constexpr int kZoom100 = 32774;
inline constexpr int kZoom200 = 32775;
inline constexpr int kRefresh = 32784;
inline constexpr int kFirstPage = 32814;
inline constexpr int kNextPage = 32815;
inline constexpr int kPreviousPage = 32816;
inline constexpr int kLastPage = 32817;
inline constexpr int kZoomIn = 32819;
inline constexpr int kZoomOut = 32820;
inline constexpr int kCustomZoom = 32821;
inline constexpr int kFitWindow = 32823;
inline constexpr int kFitWidth = 32824;
inline constexpr int kFitHeight = 32825;
inline constexpr int kRotateRight = 32826;
inline constexpr int kRotateLeft = 32827;
inline constexpr int kRotate180 = 32828;
inline constexpr int kHelp = 32855;
inline constexpr int kAbout = 32857;
inline constexpr int kGoToPage = 32860;
inline constexpr int kServerAddress = 32861;
inline constexpr int kSave = 32868;
inline constexpr int kPrint = 32869;
}  // namespace command

// Toolbar buttons in their order; 0 stands for a separator.
inline constexpr int kToolbarButtons[] = {
    command::kSave,
    command::kPrint,
    0,
    command::kRefresh,
    0,
    command::kZoomIn,
    command::kZoomOut,
    command::kCustomZoom,
    0,
    command::kFitWindow,
    command::kFitWidth,
    command::kFitHeight,
    0,
    command::kRotateLeft,
    command::kRotateRight,
    command::kRotate180,
    0,
    command::kFirstPage,
    command::kPreviousPage,
    command::kNextPage,
    command::kLastPage,
    command::kGoToPage,
    0,
    command::kServerAddress,
};

namespace pane {
inline constexpr int kMessage = 3001;
inline constexpr int kPage = 3002;
inline constexpr int kZoom = 3003;
inline constexpr int kTime = 3004;
}  // namespace pane

namespace resource {
inline constexpr int kToolbar = 201;
inline constexpr int kContextMenu = 204;
inline constexpr int kCustomZoomDialog = 208;
inline constexpr int kCustomZoomEdit = 202;
inline constexpr int kServerAddressDialog = 292;
inline constexpr int kServerAddressEdit = 213;
inline constexpr int kGoToDialog = 294;
inline constexpr int kGoToEdit = 106;
}  // namespace resource

// Dispatch ids of the page display component.
namespace dispid {
inline constexpr int kFilePath = 1;
inline constexpr int kZoom = 5;
inline constexpr int kDisplaySetting17 = 17;
inline constexpr int kImageShown = 18;  // gate: false skips the calls that depend on it
inline constexpr int kImageHeight19 = 19;
inline constexpr int kDisplaySetting21 = 21;
inline constexpr int kCreationSetting24 = 24;
inline constexpr int kScrollX = 27;
inline constexpr int kScrollY = 28;
inline constexpr int kCreationSetting32 = 32;
inline constexpr int kCreationSetting33 = 33;
inline constexpr int kCreationSetting38 = 38;
inline constexpr int kImageWidth39 = 39;
inline constexpr int kFirstBindSetting = 2048;
inline constexpr int kRedraw = 301;
inline constexpr int kClearDisplay = 305;
inline constexpr int kClearRegion = 307;
inline constexpr int kRotate180 = 311;
inline constexpr int kAfterClick = 319;
inline constexpr int kRotateLeft = 320;
inline constexpr int kRotateRight = 321;
inline constexpr int kScroll = 323;
inline constexpr int kFit = 352;
}  // namespace dispid

// Scroll directions of call 323.
namespace scroll {
inline constexpr short kDown = 0;
inline constexpr short kUp = 1;
inline constexpr short kRight = 2;
inline constexpr short kLeft = 3;
}  // namespace scroll

// Fit modes.
namespace fit {
inline constexpr int kWindow = 0;
inline constexpr int kWidth = 1;
inline constexpr int kHeight = 2;
inline constexpr int kExplicitZoom = 3;
}  // namespace fit

// Mouse buttons and key codes as the component reports them.
namespace input {
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kKeyPageUp = 0x21;
inline constexpr int kKeyPageDown = 0x22;
inline constexpr int kKeyLeft = 0x25;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyRight = 0x27;
inline constexpr int kKeyDown = 0x28;
}  // namespace input

// Layout of the viewer window.
namespace layout {
inline constexpr int kToolbarHeight = 28;
inline constexpr int kStatusBarHeight = 30;
inline constexpr int kCellGap = 10;
inline constexpr int kMarkerWidth = 5;
inline constexpr int kArrowScroll = 4;
inline constexpr unsigned kBackgroundColour = 0xB0B0FF;  // RGB(176, 176, 255) as 0xRRGGBB
// Status pane widths (message, page, zoom, time): when created, and after each
// resize (the time pane takes what is left: width - kPaneWidthsUsed).
inline constexpr int kInitialPaneWidths[] = {40, 40, 40, 200};
inline constexpr int kPaneWidths[] = {180, 100, 100};
inline constexpr int kPaneWidthsUsed = 380;
}  // namespace layout

}  // namespace folio::viewer
