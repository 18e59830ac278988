// DownloadWorker: the download list, DownloadBatch and DownloadDocument over
// the hidden viewer.
#include "download/download_worker.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "download/config.hpp"
#include "download/download_list.hpp"
#include "download/folders.hpp"
#include "download/page_writer.hpp"
#include "download/texts.hpp"
#include "folio/paths.hpp"

namespace folio::download {

namespace {

class WaitCursor {
  public:
    explicit WaitCursor(ProgressPort& dialog) : dialog_(dialog) { dialog_.SetWaitCursor(true); }
    ~WaitCursor() { dialog_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    ProgressPort& dialog_;
};

std::string TotalsText(int documents, int pages) {
    char line[128];
    std::snprintf(line, sizeof line, text::kTotalsFormat, documents, pages);
    return line;
}

}  // namespace

DownloadWorker::DownloadWorker(ProgressPort& dialog, viewer::FetchPort& fetch,
                               viewer::ViewerSettings settings)
    : dialog_(dialog),
      window_(std::make_unique<viewer::HeadlessWindow>()),
      shell_(std::make_unique<viewer::NoShell>()),
      libraries_(settings.libraries) {
    window_->client = {500, 300};
    window_->onBox = [&dialog](const viewer::MessageBoxRequest& request) {
        dialog.ShowMessage(request);
        return viewer::Answer::Ok;
    };
    window_->onWaitCursor = [&dialog](bool on) { dialog.SetWaitCursor(on); };
    viewer_ = std::make_unique<viewer::ViewerWindow>(*window_, fetch, *shell_, std::move(settings));
}

DownloadWorker::~DownloadWorker() { viewer_->ClearDocument(); }

std::string DownloadWorker::ConfigPath() const { return viewer_->ConfigPath(); }

std::string DownloadWorker::ImageRoot() const {
    return rootOverride_ ? *rootOverride_ : ReadImageRoot(ConfigPath());
}

void DownloadWorker::DownloadImage(const std::string& text) {
    AppendDownloadItems(text, list_);
    DownloadBatch();
}

void DownloadWorker::DownloadBatch() {
    outcome_ = BatchOutcome{};
    dialog_.SetProgressPosition(0);
    // The last item of the list is never downloaded. That looks like a slip,
    // but the platform's pages may rely on it (a trailing sentinel item), so
    // it is kept.
    const int documents = static_cast<int>(list_.size()) - 1;
    for (int i = 0; i < documents; ++i) {
        const int result = DownloadDocument(list_[static_cast<size_t>(i)]);
        if (result == 0) {
            outcome_.endedByFailure = true;
            dialog_.CloseHost();
            return;
        }
        ++outcome_.documents;
        if (result > 0)
            outcome_.pages += result;
        else
            ++outcome_.documentsEndedEarly;
        dialog_.SetProgressPosition(100 * (i + 1) / documents);
        dialog_.SetText(control::kTotalsLabel, TotalsText(outcome_.documents, outcome_.pages));
        dialog_.ProcessPendingEvents();
        if (!dialog_.ContinueFlag()) {
            outcome_.cancelled = i + 1 < documents;
            break;
        }
    }
    dialog_.ShowFinished();
}

int DownloadWorker::DownloadDocument(const std::string& item) {
    const DownloadItem parts = SplitDownloadItem(item);
    const std::string serverUrl = viewer_->ConfiguredServerUrl();
    const std::string folder = MakeDocumentFolder(ImageRoot(), parts.folderPath);
    const std::string downloadPath = DownloadPathOf(folder);
    dialog_.SetDownloadPath(downloadPath);
    dialog_.SetText(control::kPathLabel, text::kPathLabelPrefix + downloadPath);

    viewer_->ClearDocument();
    viewer_->ResetDocumentState();
    if (!viewer_->FetchDocument(serverUrl, parts.imageNumber, parts.imageNumber)) return 0;

    const int count = viewer_->PageCount();
    const std::vector<std::string>& pageList = viewer_->PageList();
    // The count may announce more pages than the answer held (records without
    // size leave no page file): the pages written are those of the list, and
    // the links name the last of them.
    const int pages = std::min(count, static_cast<int>(pageList.size()));
    const viewer::PageName& name = viewer_->DocumentPageName();
    PageJob job;
    job.documentFolder = folder;
    job.name = name;
    job.tempFolder = viewer_->TempFolder();
    job.pageCount = pages;
    PageWriterTools tools{libraries_, [this](viewer::BlendError error) { viewer_->ReportBlendError(error); }};

    // Page k + 1 is deciphered and stamped on a second thread while page k
    // is written; the second thread works on its own copies of what it needs.
    const std::vector<std::string> pageFiles(pageList.begin(), pageList.begin() + std::max(pages, 0));
    auto prepare = [&pageFiles, libraries = libraries_, tempFolder = job.tempFolder,
                    copyBase = viewer_->DecryptedCopyBase(), extension = name.extension,
                    watermark = viewer_->WatermarkPath()](int k) {
        return viewer::PreparePage(libraries, paths::Join(tempFolder, pageFiles[static_cast<size_t>(k)]),
                                   viewer::PageCopyPath(copyBase, k, extension), watermark);
    };
    auto write = [&](int k, viewer::PreparedPage& page) {
        job.pageIndex = k;
        job.pageFile = pageFiles[static_cast<size_t>(k)];
        job.listLength = static_cast<int>(list_.size());
        return WritePage(job, page, dialog_, tools, &outcome_.writeFailures) == PageResult::Written;
    };

    WaitCursor wait(dialog_);
    // Every deciphered copy (a plain page of the record) is removed once its
    // page is written or given up.
    if (!viewer::WritePagesAhead(pages, prepare, write, viewer::PrepareAheadByDefault())) return -1;
    return count < 0 ? count : pages;
}

}  // namespace folio::download
