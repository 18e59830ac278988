// foliofetch: the download control in a window of its own, or its batch in a terminal.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "download/qt/folio_get.hpp"
#include "folio/qt/style.hpp"
#include "options.hpp"
#include "terminal_run.hpp"

namespace {

constexpr const char* kVersion = "foliofetch 1.0 (Folio " FOLIO_VERSION ")";

int RunWindow(int argc, char** argv, const folio::download::app::Options& options) {
    QApplication app(argc, argv);
    folio::qt::ApplyFolioStyle();
    QWidget host;
    host.setWindowTitle(QStringLiteral("下载影像 — foliofetch"));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    folio::download::qt::FolioGet::Options controlOptions;
    controlOptions.moduleFolder = options.home;
    controlOptions.imageRoot = options.root;
    auto* control = new folio::download::qt::FolioGet(controlOptions, &host);
    layout->addWidget(control);
    control->SetHostWindow(&host);
    host.resize(control->sizeHint());
    host.show();
    // The batch starts once the window is on the screen; leaving the dialog closes it.
    const QString list = QString::fromStdString(options.list);
    QTimer::singleShot(0, control, [control, list] { control->DownloadImage(list); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace folio::download::app;
    const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "foliofetch: %s\n\n%s", options.error.c_str(), UsageText());
        if (options.linkRefused && !options.noWindow) {
            // A clicked link that was refused is also said in a window.
            QApplication app(argc, argv);
            folio::qt::ApplyFolioStyle();
            QMessageBox::warning(nullptr, QStringLiteral("警告"), QString::fromStdString(options.error));
        }
        return 64;
    }
    if (options.noWindow) {
        const std::string home =
            options.home.empty() ? folio::download::qt::FetchModuleFolder() : options.home;
        return RunWithoutWindow(options, home);
    }
    return RunWindow(argc, argv, options);
}
