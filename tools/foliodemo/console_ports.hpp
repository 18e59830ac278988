// Ports for running the viewer on a terminal: pane texts and message boxes
// are printed, dialogs answer with fixed texts, and each display cell holds a
// page that is decoded to report its size.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "viewer/ports.hpp"

namespace foliodemo {

class ConsoleWindow : public folio::viewer::WindowPort {
  public:
    explicit ConsoleWindow(std::string saveFolder) : saveFolder_(std::move(saveFolder)) {}

    void SetPaneText(int paneId, const std::string& text) override;
    folio::viewer::Answer ShowMessage(const folio::viewer::MessageBoxRequest& request) override;
    std::optional<std::string> AskServerAddress(
        const std::string& shown, const std::function<std::string(const std::string&)>& confirm) override;
    std::optional<std::string> AskPageNumber() override { return std::nullopt; }
    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>&) override {
        return std::nullopt;
    }
    std::optional<std::string> PickFolder(const std::string& title) override;
    void SetWaitCursor(bool) override {}
    void FillRect(const folio::viewer::Rect&, folio::viewer::Fill) override {}
    void ShowContextMenu(folio::viewer::Point) override {}
    void FocusViewer() override {}
    folio::viewer::Size ClientSize() override { return {1024, 768}; }
    std::unique_ptr<folio::viewer::CellHost> CreateCellHost(const folio::viewer::Rect& rect) override;

    const std::string& Pane(int id) { return panes_[id]; }
    // Message boxes that reported a failure (anything but information).
    int FailureCount() const { return failures_; }

  private:
    std::string saveFolder_;
    std::map<int, std::string> panes_;
    int failures_ = 0;
};

}  // namespace foliodemo
