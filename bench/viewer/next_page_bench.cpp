// Pages through a record in the real viewer window (offscreen) and times each
// next-page command from the command until the new page is painted.
//
//   folioview_next_page_bench BASE NUMBER [--no-prefetch]
//
// BASE is the image server's base address. With decoding ahead (the
// default), the next page is given time to be decoded ahead before each
// command, as while a user reads a page. Prints one line per figure:
//   pages N / mean_ms X / median_ms X / empty_rss_kb N / peak_rss_kb N
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "folio/paths.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "window/viewer_widget.hpp"

namespace {

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: folioview_next_page_bench BASE NUMBER [--no-prefetch]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool prefetch = !(argc > 3 && std::strcmp(argv[3], "--no-prefetch") == 0);

    std::string home =
        folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "pagebench-", "").value();
    std::remove(home.c_str());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/config.ini") << "[ConfigInfo]\r\nUrlLink=" << argv[1] << "\r\n";

    int status = 0;
    {
        folio::view::ViewerWidget viewer(folio::viewer::DefaultViewerSettings(home));
        viewer.SetPrefetching(prefetch);
        viewer.resize(1100, 900);
        viewer.show();
        QApplication::processEvents();
        const long emptyRss = CurrentRssKb();

        bool painted = false;
        QObject::connect(&viewer, &folio::view::ViewerWidget::pageShown, [&] { painted = true; });
        auto waitPainted = [&] {
            while (!painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        viewer.LoadDocument(argv[2]);
        waitPainted();
        const int pages = viewer.Core().PageCount();
        std::vector<double> times;
        QElapsedTimer timer;
        for (int page = 2; page <= pages; ++page) {
            QApplication::processEvents();
            if (prefetch) viewer.Store().WaitIdle();
            painted = false;
            timer.start();
            viewer.RunCommand(folio::viewer::command::kNextPage);
            waitPainted();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        if (times.empty()) {
            std::fputs("folioview_next_page_bench: the record has fewer than two pages\n", stderr);
            status = 1;
        } else {
            std::vector<double> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            std::printf("pages %d\nmean_ms %.3f\nmedian_ms %.3f\nempty_rss_kb %ld\npeak_rss_kb %ld\n", pages,
                        std::accumulate(times.begin(), times.end(), 0.0) / double(times.size()),
                        sorted[sorted.size() / 2], emptyRss, PeakRssKb());
        }
    }
    std::filesystem::remove_all(home);
    return status;
}
