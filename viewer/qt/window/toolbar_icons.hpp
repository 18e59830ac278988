// The icon file (in viewer/qt/icons/, resource prefix :/folio/icons/) of
// each toolbar command.
#pragma once

#include "viewer/ids.hpp"

namespace folio::view {

// Pairs a toolbar command id with its SVG file name, which is looked up under the icon resource
// prefix.
struct ToolbarIcon {
    int command;
    const char* file;
};

// Lookups scan this table in order, so if a command id appeared twice, only its first entry would
// be found.
inline constexpr ToolbarIcon kToolbarIcons[] = {
    {folio::viewer::command::kSave, "save.svg"},
    {folio::viewer::command::kPrint, "print.svg"},
    {folio::viewer::command::kRefresh, "refresh.svg"},
    {folio::viewer::command::kZoomIn, "zoom-in.svg"},
    {folio::viewer::command::kZoomOut, "zoom-out.svg"},
    {folio::viewer::command::kCustomZoom, "zoom-custom.svg"},
    {folio::viewer::command::kFitWindow, "fit-window.svg"},
    {folio::viewer::command::kFitWidth, "fit-width.svg"},
    {folio::viewer::command::kFitHeight, "fit-height.svg"},
    {folio::viewer::command::kRotateLeft, "rotate-left.svg"},
    {folio::viewer::command::kRotateRight, "rotate-right.svg"},
    {folio::viewer::command::kRotate180, "rotate-180.svg"},
    {folio::viewer::command::kFirstPage, "first-page.svg"},
    {folio::viewer::command::kPreviousPage, "previous-page.svg"},
    {folio::viewer::command::kNextPage, "next-page.svg"},
    {folio::viewer::command::kLastPage, "last-page.svg"},
    {folio::viewer::command::kGoToPage, "go-to-page.svg"},
    {folio::viewer::command::kServerAddress, "server-address.svg"},
};

// Linear search used by both the toolbar and the context menu. It returns nullptr for a command
// with no entry; the menu then adds no icon.
inline const char* ToolbarIconFile(int command) {
    for (const ToolbarIcon& icon : kToolbarIcons)
        if (icon.command == command) return icon.file;
    return nullptr;
}

}  // namespace folio::view
