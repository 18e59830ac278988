// folioview: the document viewer in a window of its own.
//
//   folioview [--home DIR] [IMAGE_NUMBER]
//   folioview [--home DIR] --save-to DIR IMAGE_NUMBER
//   folioview [--home DIR] --screenshot PNG IMAGE_NUMBER
//   folioview [--home DIR] [--save-to DIR] --url folioview:IMAGE_NUMBER
//
// --home names the module folder (config.ini, temp/, print/, orvane.jpg);
// without it FOLIO_HOME, else the folder of libfolioview. --save-to saves
// every page of the record into DIR without a window (exit status 0 when all
// were written). --screenshot shows the record, saves a picture of the
// window once the first page is painted, and ends. --url takes a link of a
// web page or a mail (the desktop entry's handler of folioview: links): only
// a plain image number is taken from it, never an option, path or server.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/folio_process.hpp"
#include "folio/links.hpp"
#include "folio/paths.hpp"
#include "folio/qt/style.hpp"
#include "save_to.hpp"
#include "viewer/messages.hpp"

namespace {

constexpr const char* kUsage =
    "usage: folioview [--home DIR] [IMAGE_NUMBER]\n"
    "       folioview [--home DIR] --save-to DIR IMAGE_NUMBER\n"
    "       folioview [--home DIR] --screenshot PNG IMAGE_NUMBER\n"
    "       folioview [--home DIR] [--save-to DIR] --url folioview:IMAGE_NUMBER\n"
    "\n"
    "Shows a record of the image server (the address is \"UrlLink\" in the\n"
    "module folder's config.ini). IMAGE_NUMBER may carry a server address in\n"
    "front of it: http://host/path_NUMBER.\n"
    "\n"
    "  --home DIR        module folder: config.ini, temp/, print/, orvane.jpg\n"
    "                    (default: $FOLIO_HOME, else the folder of libfolioview)\n"
    "  --save-to DIR     save every page into DIR as JPEG with HTML pages, no\n"
    "                    window; exit status 0 when every page was written\n"
    "  --screenshot PNG  save a picture of the window once the first page is shown\n"
    "  --url LINK        open a folioview: link; it may name a plain image number only\n"
    "  --help, --version\n";

struct Options {
    std::string home, saveTo, screenshot, imageNumber;
    std::string linkError;  // why the --url link was refused
};

// 0 to go on, else the exit status + 1.
int Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        } else if (arg == "--version") {
            std::printf("folioview (%s)\n", folio::viewer::text::kVersion);
            return 1;
        } else if (arg == "--home") {
            if (!value(options.home)) return std::fputs(kUsage, stderr), 3;
        } else if (arg == "--save-to") {
            if (!value(options.saveTo)) return std::fputs(kUsage, stderr), 3;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot)) return std::fputs(kUsage, stderr), 3;
        } else if (arg == "--url") {
            // The desktop entry's "--url %u": no link at all when started from a menu.
            if (i + 1 >= argc) continue;
            folio::links::LinkResult link = folio::links::ParseViewerLink(argv[++i]);
            if (!link.ok) {
                std::fprintf(stderr, "folioview: %s\n", link.error.c_str());
                options.linkError = link.error;
            } else if (!options.imageNumber.empty()) {
                return std::fputs(kUsage, stderr), 3;
            }
            options.imageNumber = link.value;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "folioview: unknown option %s\n%s", arg.c_str(), kUsage);
            return 3;
        } else if (options.imageNumber.empty()) {
            options.imageNumber = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 3;
        }
    }
    const bool named = !options.imageNumber.empty() || !options.linkError.empty();
    if ((!options.saveTo.empty() || !options.screenshot.empty()) && !named) {
        std::fputs(kUsage, stderr);
        return 3;
    }
    return 0;
}

// The module folder named by --home, made if missing and given the build's
// watermark picture when it has none.
std::string HomeFolder(const std::string& home) {
    if (home.empty()) return folio::view::DefaultModuleFolder();
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    const std::string folder = std::filesystem::absolute(home, ec).string();
    folio::paths::SeedFolder(folio::paths::Folder(folio::view::DefaultModuleFolder() + "/"), folder,
                             {"orvane.jpg"});
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = Parse(argc, argv, options)) return status - 1;
    if (!options.linkError.empty()) {
        // A clicked link that was refused is also said in a window.
        if (options.saveTo.empty() && options.screenshot.empty()) {
            QApplication app(argc, argv);
            folio::qt::ApplyFolioStyle();
            QMessageBox::warning(nullptr, QStringLiteral("警告"), QString::fromStdString(options.linkError));
        }
        return 2;
    }
    const std::string home = HomeFolder(options.home);
    if (!options.saveTo.empty()) return folio::view::SaveRecordTo(home, options.imageNumber, options.saveTo);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("folioview"));
    folio::qt::ApplyFolioStyle();

    QMainWindow window;
    auto* control = new folio::view::FolioProcess(&window, home);
    window.setCentralWidget(control);
    window.setWindowIcon(QIcon(QStringLiteral(":/folio/icons/folioview.svg")));
    const QString number = QString::fromStdString(options.imageNumber);
    window.setWindowTitle(number.isEmpty() ? QStringLiteral("Folioview")
                                           : QStringLiteral("Folioview — %1").arg(number.section('_', 0, 0)));
    const QSize screen = window.screen() ? window.screen()->availableSize() : QSize(1280, 1024);
    window.resize(std::min(1100, screen.width() * 9 / 10), std::min(1000, screen.height() * 9 / 10));
    window.show();

    int status = 0;
    bool saved = false;
    // Saved once the first page is painted, or after 20 s without one.
    auto save = [&] {
        if (saved) return;
        saved = true;
        status = window.grab().save(QString::fromStdString(options.screenshot)) ? 0 : 1;
        std::printf("%s\n", options.screenshot.c_str());
        std::fflush(stdout);
        app.quit();
    };
    if (!options.screenshot.empty()) {
        QObject::connect(
            control, &folio::view::FolioProcess::pageShown, &app,
            [&] { QTimer::singleShot(200, &app, save); }, Qt::SingleShotConnection);
        QTimer::singleShot(20000, &app, save);
    }
    if (!number.isEmpty()) {
        QTimer::singleShot(0, control, [control, number] { control->DisplayImage(number); });
    }
    const int result = app.exec();
    return options.screenshot.empty() ? result : status;
}
