// folio-demo SERVER_BASE IMAGE_NUMBER SAVE_FOLDER
// Loads a record from the image server the way the viewer control does, pages
// through it, saves every page with its HTML pages into SAVE_FOLDER and prints
// the current page with the configured print command. Exit status 0 when the
// record loaded and was saved without a failure message.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console_ports.hpp"
#include "folio/paths.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/viewer_window.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: folio-demo SERVER_BASE IMAGE_NUMBER SAVE_FOLDER\n", stderr);
        return 2;
    }
    namespace viewer = folio::viewer;
    const std::string base = argv[1], number = argv[2], saveFolder = argv[3];

    foliodemo::ConsoleWindow window(saveFolder);
    viewer::CurlFetch fetch;
    viewer::DesktopShell shell;
    viewer::ViewerSettings settings =
        viewer::DefaultViewerSettings(folio::paths::ModuleFolder(reinterpret_cast<const void*>(&main)));
    viewer::ViewerWindow viewerWindow(window, fetch, shell, settings);
    viewerWindow.OnResize(1024, 768);

    // The server address in front of the number, as a web page may pass it.
    std::printf("load %s from %s\n", number.c_str(), base.c_str());
    viewerWindow.LoadDocument(base + "_" + number);
    if (viewerWindow.PageCount() == 0) {
        std::fputs("folio-demo: the record did not load\n", stderr);
        return 1;
    }
    for (int page = 1; page < viewerWindow.PageCount(); ++page) {
        std::printf("next page\n");
        viewerWindow.OnCommand(viewer::command::kNextPage);
    }
    std::printf("save all pages\n");
    viewerWindow.OnCommand(viewer::command::kSave);
    std::printf("print the current page\n");
    viewerWindow.OnCommand(viewer::command::kPrint);
    // The print command runs on its own; leave it a moment to take the print
    // file before closing the viewer removes the document's files.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    viewerWindow.OnDestroy();
    std::printf("%d pages, saved into %s\n", viewerWindow.PageCount(), saveFolder.c_str());
    return window.FailureCount() == 0 ? 0 : 1;
}
