#include "save_to.hpp"

#include <cstdio>
#include <filesystem>

#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::view {

namespace {

using namespace folio::viewer;

// A component that takes every call; nothing is drawn.
class UnseenComponent : public PageComponent {
  public:
    DispatchResult Put(int dispid, const Variant& value) override {
        if (dispid == dispid::kFilePath) path_ = value;
        return DispatchResult::Value();
    }
    DispatchResult Get(int dispid) override {
        if (dispid == dispid::kFilePath) return DispatchResult::Value(path_);
        if (dispid == dispid::kZoom) return DispatchResult::Value(100.0f);
        if (dispid == dispid::kImageShown) return DispatchResult::Value(false);
        return DispatchResult::Value(int32_t{0});
    }
    DispatchResult Call(int, const std::vector<Variant>&) override { return DispatchResult::Value(); }

  private:
    Variant path_ = std::string();
};

class UnseenCell : public CellHost {
  public:
    PageComponent& Component() override { return component_; }
    bool ConnectEvents(ComponentEvents&, int) override { return true; }
    void DisconnectEvents() override {}
    void Place(const Rect&) override {}
    void Hide() override {}
    void Focus() override {}
    Point ToScreen(Point p) override { return p; }

  private:
    UnseenComponent component_;
};

// The folder picker answers with the target folder; message boxes go to
// stderr, answered with OK. Any box but the closing information counts as a failure.
class ScriptedWindow : public WindowPort {
  public:
    explicit ScriptedWindow(std::string folder) : folder_(std::move(folder)) {}
    void SetPaneText(int, const std::string&) override {}
    Answer ShowMessage(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                     request.text.c_str());
        if (request.icon == Icon::Information)
            saved = true;
        else
            failed = true;
        return Answer::Ok;
    }
    std::optional<std::string> AskServerAddress(
        const std::string&, const std::function<std::string(const std::string&)>&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskPageNumber() override { return std::nullopt; }
    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>&) override {
        return std::nullopt;
    }
    std::optional<std::string> PickFolder(const std::string&) override { return folder_; }
    void SetWaitCursor(bool) override {}
    void FillRect(const Rect&, Fill) override {}
    void ShowContextMenu(Point) override {}
    void FocusViewer() override {}
    Size ClientSize() override { return Size{1024, 768}; }
    std::unique_ptr<CellHost> CreateCellHost(const Rect&) override { return std::make_unique<UnseenCell>(); }

    bool saved = false;
    bool failed = false;

  private:
    std::string folder_;
};

}  // namespace

int SaveRecordTo(const std::string& moduleFolder, const std::string& imageNumber, const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "folioview: cannot make the folder %s\n", folder.c_str());
        return 1;
    }
    ScriptedWindow window(std::filesystem::absolute(folder, ec).string());
    CurlFetch fetch;
    DesktopShell shell;
    ViewerWindow viewer(window, fetch, shell, DefaultViewerSettings(moduleFolder));
    viewer.OnResize(1024, 768);
    viewer.LoadDocument(imageNumber);
    if (viewer.PageCount() == 0 || viewer.PageList().empty()) {
        if (!window.failed) std::fprintf(stderr, "folioview: record %s has no pages\n", imageNumber.c_str());
        viewer.OnDestroy();
        return 1;
    }
    viewer.OnCommand(command::kSave);
    const bool written = window.saved && !window.failed;
    viewer.OnDestroy();
    return written ? 0 : 1;
}

}  // namespace folio::view
