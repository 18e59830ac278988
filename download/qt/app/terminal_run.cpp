// The terminal face of the progress port.
#include "terminal_run.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "download/download_list.hpp"
#include "download/download_worker.hpp"
#include "download/texts.hpp"
#include "viewer/desktop_ports.hpp"

namespace folio::download::app {
namespace {

// Written by the SIGINT handler and read by ContinueFlag during the batch. An atomic lets the
// handler's write reach the batch.
std::atomic<bool> interrupted{false};

// The first Ctrl-C only records the request, and the worker sees it the next time it asks
// ContinueFlag. Restoring the default action lets a second Ctrl-C end the program.
void OnInterrupt(int) {
    interrupted = true;
    std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program at once
}

class TerminalProgress : public ProgressPort {
  public:
    // redraw_ is fixed once. When stdout is a terminal, one progress line is rewritten in place;
    // when it is piped, each update becomes its own line.
    TerminalProgress(int documents, StampFailure onStampFailure)
        : documents_(documents), onStampFailure_(onStampFailure), redraw_(isatty(STDOUT_FILENO) == 1) {}

    void ShowMessage(const viewer::MessageBoxRequest& request) override {
        EndLine();
        std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                     request.text.c_str());
    }
    // Nothing is asked. Original answers yes and Skip answers no, and the question is logged to
    // stderr together with the answer taken.
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        const bool yes = onStampFailure_ == StampFailure::Original;
        EndLine();
        std::fprintf(stderr, "%s: %s %s (--on-stamp-failure %s)\n", caption.c_str(), text.c_str(),
                     yes ? "是" : "否", yes ? "original" : "skip");
        return yes;
    }
    int ProgressPosition() override { return position_; }
    void SetProgressPosition(int position) override { position_ = position; }
    // The counts come from the number of calls, not from the text: each current-file update counts
    // as one written page and each totals update as one finished document. Other control ids are
    // ignored.
    void SetText(int controlId, const std::string& text) override {
        if (controlId == control::kCurrentFileLabel) {
            ++pagesWritten_;
            currentFile_ = text;
            Draw();
        } else if (controlId == control::kTotalsLabel) {
            ++documentsDone_;
            totals_ = text;
            Draw();
        }
    }
    void SetDownloadPath(const std::string& path) override { downloadPath_ = path; }
    void ProcessPendingEvents() override {}
    bool ContinueFlag() override { return !interrupted; }
    // When no totals text ever arrived because no document finished, a fixed zero-count line is
    // printed instead.
    void ShowFinished() override {
        EndLine();
        std::printf("%s%s  %s\n", text::kStateFinished,
                    totals_.empty() ? "下载完成：共 0 份 0 页" : totals_.c_str(), downloadPath_.c_str());
    }
    void CloseHost() override { EndLine(); }
    void SetWaitCursor(bool) override {}

  private:
    // Produces a line like " 42%  1/3 份  7 页  name", cut at 511 bytes. On a terminal, \r plus
    // ESC[K returns to column 0 and clears the line, which then stays open until EndLine.
    void Draw() {
        char line[512];
        std::snprintf(line, sizeof line, "%3d%%  %d/%d 份  %d 页  %s", position_, documentsDone_, documents_,
                      pagesWritten_, currentFile_.c_str());
        if (redraw_) {
            std::printf("\r\033[K%s", line);
            lineOpen_ = true;
        } else {
            std::printf("%s\n", line);
        }
        std::fflush(stdout);
    }
    // Called before any other output so that a message never lands on the end of the open progress
    // line.
    void EndLine() {
        if (lineOpen_) std::printf("\n");
        lineOpen_ = false;
        std::fflush(stdout);
    }

    int documents_;
    StampFailure onStampFailure_;
    bool redraw_;
    bool lineOpen_ = false;
    int position_ = 0;
    int documentsDone_ = 0;
    int pagesWritten_ = 0;
    std::string currentFile_, totals_, downloadPath_;
};

}  // namespace

int RunWithoutWindow(const Options& options, const std::string& moduleFolder) {
    std::vector<std::string> items;
    AppendDownloadItems(options.list, items);
    // The last item is never downloaded, so the document total is the item count minus one,
    // clamped to 0. Three items give a total of 2.
    TerminalProgress progress(std::max(0, static_cast<int>(items.size()) - 1), options.onStampFailure);
    viewer::CurlFetch fetch;
    DownloadWorker worker(progress, fetch, viewer::DefaultViewerSettings(moduleFolder));
    worker.SetImageRootOverride(options.root);
    // The handler is installed only around the batch; afterwards Ctrl-C acts as default again.
    std::signal(SIGINT, OnInterrupt);
    worker.DownloadImage(options.list);
    std::signal(SIGINT, SIG_DFL);

    const BatchOutcome& outcome = worker.LastOutcome();
    // A failure that ended the batch outranks everything else; early-ended records, write failures
    // or a cancel give 1.
    if (outcome.endedByFailure) return 2;
    if (outcome.documentsEndedEarly > 0 || outcome.writeFailures > 0 || outcome.cancelled) return 1;
    return 0;
}

}  // namespace folio::download::app
