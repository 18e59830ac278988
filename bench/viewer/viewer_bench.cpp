// Runs the viewer's load or save on its own, with no window, for timing:
//
//   viewer_bench load BASE NUMBER      LoadDocument of NUMBER from the server at BASE
//   viewer_bench save ANSWER FOLDER    LoadDocument of a stored answer, then SavePages into FOLDER
//
// The module folder is a fresh temporary folder holding the build's orvane.jpg.
// Exit code 0 when every page was loaded (and saved).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "folio/paths.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/viewer_window.hpp"

namespace {
using namespace folio::viewer;
namespace fs = std::filesystem;

class QuietComponent : public PageComponent {
  public:
    DispatchResult Put(int, const Variant&) override { return DispatchResult::Value(); }
    DispatchResult Get(int dispid) override {
        return DispatchResult::Value(dispid == 5 ? Variant(100.0f) : Variant(int32_t{0}));
    }
    DispatchResult Call(int, const std::vector<Variant>&) override { return DispatchResult::Value(); }
};

class QuietCell : public CellHost {
  public:
    PageComponent& Component() override { return component_; }
    bool ConnectEvents(ComponentEvents&, int) override { return true; }
    void DisconnectEvents() override {}
    void Place(const Rect&) override {}
    void Hide() override {}
    void Focus() override {}
    Point ToScreen(Point p) override { return p; }

  private:
    QuietComponent component_;
};

// A window that shows nothing; any message box counts as a failure.
class QuietWindow : public WindowPort {
  public:
    explicit QuietWindow(std::string folder) : folder_(std::move(folder)) {}
    void SetPaneText(int, const std::string&) override {}
    Answer ShowMessage(const MessageBoxRequest& request) override {
        if (request.icon != Icon::Information) {
            std::fprintf(stderr, "%s\n", request.text.c_str());
            failed = true;
        }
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
    Size ClientSize() override { return {1024, 768}; }
    std::unique_ptr<CellHost> CreateCellHost(const Rect&) override { return std::make_unique<QuietCell>(); }

    bool failed = false;

  private:
    std::string folder_;
};

class StoredAnswer : public FetchPort {
  public:
    explicit StoredAnswer(std::string path) : path_(std::move(path)) {}
    std::string DownloadToCache(const std::string&) override { return path_; }

  private:
    std::string path_;
};

class NoShell : public ShellPort {
  public:
    void Print(const std::string&) override {}
    void Open(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "load" && std::string(argv[1]) != "save")) {
        std::fprintf(stderr, "usage: viewer_bench load BASE NUMBER | viewer_bench save ANSWER FOLDER\n");
        return 2;
    }
    const bool save = std::string(argv[1]) == "save";
    std::string module = (fs::temp_directory_path() / ("viewer-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(module);
    std::error_code ec;
    fs::copy_file(folio::paths::Join(folio::paths::LibraryFolder(nullptr), "orvane.jpg"),
                  folio::paths::Join(module, "orvane.jpg"), ec);

    QuietWindow window(save ? argv[3] : "");
    NoShell shell;
    CurlFetch curl(CurlFetchOptions{folio::paths::Join(module, "cache"), 15, 30});
    StoredAnswer stored(save ? argv[2] : "");
    ViewerSettings settings = DefaultViewerSettings(module);
    settings.defaultServerUrl = save ? "unused" : argv[2];
    FetchPort& fetch = save ? static_cast<FetchPort&>(stored) : curl;
    int status = 0;
    {
        ViewerWindow viewer(window, fetch, shell, settings);
        viewer.LoadDocument(save ? "bench" : argv[3]);
        if (window.failed || viewer.PageList().empty()) status = 1;
        if (status == 0 && save && viewer.SavePages() != 0) status = 1;
        viewer.OnDestroy();
    }
    fs::remove_all(module, ec);
    return window.failed ? 1 : status;
}
