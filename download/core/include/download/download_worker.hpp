// DownloadWorker: the document worker of the download control. It keeps the
// download list and runs batches over it (DownloadBatch, DownloadDocument)
// with the viewer's ViewerWindow, created hidden, doing the request, the
// answer and the watermark. It reaches the outside only through the progress
// port and the fetch port. Its calls come from one thread; while a page is
// written, the next one is prepared on a second thread (viewer/pages_ahead.hpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/progress_port.hpp"
#include "viewer/headless_ports.hpp"
#include "viewer/ports.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::download {

// How the last batch went, for callers that report it (the terminal run).
struct BatchOutcome {
    int documents = 0;            // documents done ("份")
    int pages = 0;                // pages total
    int documentsEndedEarly = 0;  // negative results: the document ended without all its pages
    int writeFailures = 0;        // pictures or HTML pages that could not be written
    bool endedByFailure = false;  // a document failed in a way that ends the batch
    bool cancelled = false;
};

class DownloadWorker {
  public:
    // `settings.moduleFolder` holds config.ini, temp/ and orvane.jpg.
    DownloadWorker(ProgressPort& dialog, viewer::FetchPort& fetch, viewer::ViewerSettings settings);
    // Removes the page files of the last document, as the hidden viewer's destruction does.
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker&) = delete;
    DownloadWorker& operator=(const DownloadWorker&) = delete;

    // Appends the items of the text to the list and runs the batch.
    void DownloadImage(const std::string& text);
    // Downloads every item of the list but the last, in order.
    void DownloadBatch();
    // The document's page count when all its pages were written; 0 after a
    // failure that ends the batch; a negative value when the document ended
    // early (-1 from the page writer, or the server's negative page count).
    int DownloadDocument(const std::string& item);

    // The download root: the override when set, else "ImagePath" of config.ini.
    std::string ImageRoot() const;
    // A root for this process only, in place of "ImagePath" (nullopt: the file's).
    void SetImageRootOverride(std::optional<std::string> root) { rootOverride_ = std::move(root); }

    const std::vector<std::string>& DownloadList() const { return list_; }
    const BatchOutcome& LastOutcome() const { return outcome_; }
    std::string ConfigPath() const;
    const viewer::ViewerWindow& Viewer() const { return *viewer_; }

  private:
    ProgressPort& dialog_;
    // The hidden viewer's window: its boxes and wait cursor go to the
    // progress dialog; no page is ever displayed, no command ever runs.
    std::unique_ptr<viewer::HeadlessWindow> window_;
    std::unique_ptr<viewer::NoShell> shell_;
    viewer::ImageLibraries libraries_;
    std::unique_ptr<viewer::ViewerWindow> viewer_;
    std::vector<std::string> list_;
    std::optional<std::string> rootOverride_;
    BatchOutcome outcome_;
};

}  // namespace folio::download
