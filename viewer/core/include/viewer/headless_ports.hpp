// Ports for a viewer that is never shown: `folioview --save-to`, the
// benchmarks and the download control run the viewer's logic with these.
// Nothing is drawn; what a window would show goes to the owner's callbacks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/ports.hpp"

namespace folio::viewer {

// A page component that takes every call: it keeps the file path it is
// given, reports a zoom of 100, "no picture shown" and 0 for the rest.
class HeadlessComponent : public PageComponent {
  public:
    DispatchResult Put(int dispid, const Variant& value) override;
    DispatchResult Get(int dispid) override;
    DispatchResult Call(int dispid, const std::vector<Variant>& arguments) override;

  private:
    Variant path_ = std::string();
};

class HeadlessCell : public CellHost {
  public:
    PageComponent& Component() override { return component_; }
    bool ConnectEvents(ComponentEvents&, int) override { return true; }
    void DisconnectEvents() override {}
    void Place(const Rect&) override {}
    void Hide() override {}
    void Focus() override {}
    Point ToScreen(Point p) override { return p; }

  private:
    HeadlessComponent component_;
};

// A window that is never on a screen. Message boxes go to `onBox` (its
// answer is the box's; without one every box is answered OK), the wait
// cursor to `onWaitCursor`; the folder picker answers `folder`; the address,
// page and zoom dialogs are cancelled; panes, fills, menus and focus are
// dropped; every cell is a HeadlessCell.
class HeadlessWindow : public WindowPort {
  public:
    std::function<Answer(const MessageBoxRequest&)> onBox;
    std::function<void(bool)> onWaitCursor;
    std::optional<std::string> folder;
    Size client{1024, 768};

    void SetPaneText(int, const std::string&) override {}
    Answer ShowMessage(const MessageBoxRequest& request) override;
    std::optional<std::string> AskServerAddress(
        const std::string&, const std::function<std::string(const std::string&)>&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskPageNumber() override { return std::nullopt; }
    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>&) override {
        return std::nullopt;
    }
    std::optional<std::string> PickFolder(const std::string&) override { return folder; }
    void SetWaitCursor(bool on) override;
    void FillRect(const Rect&, Fill) override {}
    void ShowContextMenu(Point) override {}
    void FocusViewer() override {}
    Size ClientSize() override { return client; }
    std::unique_ptr<CellHost> CreateCellHost(const Rect&) override {
        return std::make_unique<HeadlessCell>();
    }
};

// A shell that neither prints nor opens anything.
class NoShell : public ShellPort {
  public:
    void Print(const std::string&) override {}
    void Open(const std::string&) override {}
};

}  // namespace folio::viewer
