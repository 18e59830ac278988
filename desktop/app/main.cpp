// picdesk: the desktop picture tool. Without arguments it opens its windows;
// `picdesk build ...` builds a PDF from the command line.
#include <malloc.h>

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <iostream>
#include <memory>

#include "build_command.hpp"
#include "emf_reader.hpp"
#include "main_window.hpp"
#include "settings.hpp"
#include "texts.hpp"

int main(int argc, char** argv) {
    // Pictures take buffers of some ten megabytes. The compression keeps
    // its own from picture to picture; the others (a converted picture, the
    // encoders' and decoders' work memory, the PDF window's previews) are
    // freed after each picture and stay in the heap for the next one: left
    // to glibc, they were mapped afresh every time, and first use of fresh
    // pages is dear.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (argc >= 2 && std::string(argv[1]) == "build") {
        // The EMF player draws text, which needs Qt's fonts; no window is shown.
        std::unique_ptr<QGuiApplication> fonts;
        std::vector<std::string> args(argv + 2, argv + argc);
        if (std::any_of(args.begin(), args.end(), picdesk::LooksLikeEmf)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            fonts = std::make_unique<QGuiApplication>(argc, argv);
        }
        return picdesk::RunBuildCommand(args, std::cout, std::cerr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(picdesk::texts::kProductTitle);
    QApplication::setApplicationDisplayName(picdesk::texts::kProductTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    picdesk::ApplyStyle();
    picdesk::DesktopApp windows(picdesk::ConfigPathInCurrentFolder());
    windows.main().show();
    return QApplication::exec();
}
