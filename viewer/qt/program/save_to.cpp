/*
 * Runs the viewer core without a screen. A HeadlessWindow answers the folder picker with the
 * target folder and logs every message box, then the record is loaded and the save command is
 * issued. Success is judged only from which boxes appeared, so the order matters: load, check the
 * pages, save, then shut the core down.
 */
#include "save_to.hpp"

#include <cstdio>
#include <filesystem>

#include "viewer/desktop_ports.hpp"
#include "viewer/headless_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::view {

using namespace folio::viewer;

int SaveRecordTo(const std::string& moduleFolder, const std::string& imageNumber, const std::string& folder) {
    std::error_code ec;
    // Creation errors are ignored here; the is_directory check decides, and it also accepts a
    // folder that already existed.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "folioview: cannot make the folder %s\n", folder.c_str());
        return 1;
    }
    // The folder picker answers with the target folder; message boxes go to
    // stderr, answered with OK. Any box but the closing information counts as a failure.
    HeadlessWindow window;
    window.folder = std::filesystem::absolute(folder, ec).string();
    bool saved = false, failed = false;
    window.onBox = [&](const MessageBoxRequest& request) {
        std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                     request.text.c_str());
        (request.icon == Icon::Information ? saved : failed) = true;
        return Answer::Ok;
    };
    CurlFetch fetch;
    DesktopShell shell;
    ViewerWindow viewer(window, fetch, shell, DefaultViewerSettings(moduleFolder));
    viewer.OnResize(1024, 768);
    viewer.LoadDocument(imageNumber);
    // A failed load may already have shown its own box, which set failed, so the generic line is
    // printed only when it did not.
    if (viewer.PageCount() == 0 || viewer.PageList().empty()) {
        if (!failed) std::fprintf(stderr, "folioview: record %s has no pages\n", imageNumber.c_str());
        // The core is shut down on every path before returning.
        viewer.OnDestroy();
        return 1;
    }
    viewer.OnCommand(command::kSave);
    const bool written = saved && !failed;
    viewer.OnDestroy();
    return written ? 0 : 1;
}

}  // namespace folio::view
