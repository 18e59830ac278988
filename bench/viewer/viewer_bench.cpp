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
#include "viewer/headless_ports.hpp"
#include "viewer/viewer_window.hpp"

namespace {
using namespace folio::viewer;
namespace fs = std::filesystem;

class StoredAnswer : public FetchPort {
  public:
    explicit StoredAnswer(std::string path) : path_(std::move(path)) {}
    std::string DownloadToCache(const std::string&) override { return path_; }

  private:
    std::string path_;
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

    // Shows nothing; any message box but the closing information counts as a failure.
    HeadlessWindow window;
    window.folder = save ? argv[3] : "";
    bool failed = false;
    window.onBox = [&failed](const MessageBoxRequest& request) {
        if (request.icon != Icon::Information) {
            std::fprintf(stderr, "%s\n", request.text.c_str());
            failed = true;
        }
        return Answer::Ok;
    };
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
        if (failed || viewer.PageList().empty()) status = 1;
        if (status == 0 && save && viewer.SavePages() != 0) status = 1;
        viewer.OnDestroy();
    }
    fs::remove_all(module, ec);
    return failed ? 1 : status;
}
