// ViewerWindow: construction, loading a document from the image server,
// clearing and resetting it, and the server-address command.
#include "viewer/viewer_window.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "component_calls.hpp"
#include "folio/files.hpp"
#include "folio/ini.hpp"
#include "folio/paths.hpp"
#include "viewer/messages.hpp"
#include "wait_cursor.hpp"

namespace folio::viewer {
namespace {

constexpr const char* kConfigSection = "ConfigInfo";
constexpr const char* kConfigKey = "UrlLink";
constexpr const char* kRequestFormat = "/getimage?yxbh=";
constexpr const char* kRequestTail = "&pageno=0";

using files::RemoveQuietly;
using File = files::UniqueFile;

}  // namespace

ViewerWindow::ViewerWindow(WindowPort& window, FetchPort& fetch, ShellPort& shell, ViewerSettings settings)
    : window_(window), fetch_(fetch), shell_(shell), settings_(std::move(settings)) {
    ResetDocumentState();
    storedImageNumber_.clear();
    decryptedCopyBase_.clear();
    printTempFile_.clear();
    fitMode_ = fit::kWidth;
    pageCount_ = 0;
    currentPage_ = 0;
}

ViewerWindow::~ViewerWindow() {
    if (!printTempFile_.empty()) RemoveQuietly(printTempFile_);
}

// The injected tick source wins, letting tests control time. Otherwise steady-clock milliseconds
// are cut to 32 bits, and the unsigned subtraction in FetchDocument still measures correctly
// across one wrap.
uint32_t ViewerWindow::Ticks() const {
    if (settings_.tickCount) return settings_.tickCount();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string ViewerWindow::ConfigPath() const { return paths::Join(settings_.moduleFolder, "config.ini"); }
std::string ViewerWindow::WatermarkPath() const { return paths::Join(settings_.moduleFolder, "orvane.jpg"); }

void ViewerWindow::ShowBox(Owner owner, const std::string& text, const char* caption, Icon icon) {
    window_.ShowMessage({owner, text, caption, icon, Buttons::Ok});
}

// The wait cursor stays up for the whole blocking download.
std::string ViewerWindow::DownloadToCache(const std::string& url) {
    WaitCursor wait(window_);
    return fetch_.DownloadToCache(url);
}

int ViewerWindow::ReadCountItem(std::FILE* file, long& offset) { return viewer::ReadCountItem(file, offset); }
std::string ViewerWindow::ReadTextItem(std::FILE* file, long& offset) {
    return viewer::ReadTextItem(file, offset);
}
bool ViewerWindow::ExtractPages(std::FILE* file, long& offset) {
    return viewer::ExtractPages(file, offset, pageCount_, pageName_, tempFolder_, pageList_);
}

void ViewerWindow::LoadDocument(const std::string& text) {
    // Must run before ResetDocumentState, because it uses tempFolder_ and pageList_ to find the
    // files to delete, and ResetDocumentState empties both.
    ClearDocument();
    ResetDocumentState();

    storedImageNumber_ = text;
    std::string imageNumber = text;
    std::string pagePart = "1";
    // "123_2" gives image number "123" and page part "2". With no "_", or "_" at index 0, the
    // whole text is the image number.
    if (size_t underscore = text.find('_'); underscore != std::string::npos && underscore >= 1) {
        imageNumber = text.substr(0, underscore);
        pagePart = text.substr(underscore + 1);
    }
    ClearDocument();
    window_.SetPaneText(pane::kMessage, text::kDownloading);

    std::string base = ConfiguredServerUrl();
    if (size_t slash = imageNumber.find('/'); slash != std::string::npos && slash >= 1) {
        // The caller has put the server address in front of the image number.
        base = imageNumber;
        imageNumber = pagePart;
        storedImageNumber_ = pagePart + "_1";
    }
    if (!FetchDocument(base, imageNumber, storedImageNumber_)) return;

    ShowImage();
    // Failures while reading the zoom do not stop the load.
    detail::IgnoringErrors([&] { RefreshZoomPane(); });
    window_.SetPaneText(pane::kMessage, text::kVersion);
    window_.FocusViewer();
}

std::string ViewerWindow::ConfiguredServerUrl() {
    // An empty setting is replaced by the built-in default, which is also written back so the file
    // holds it next time.
    std::string base = ini::GetProfileString(kConfigSection, kConfigKey, "", ConfigPath());
    if (base.empty()) {
        base = settings_.defaultServerUrl;
        ini::WriteProfileString(kConfigSection, kConfigKey, base, ConfigPath());
    }
    return base;
}

bool ViewerWindow::FetchDocument(const std::string& baseUrl, const std::string& imageNumber,
                                 const std::string& storedImageNumber) {
    // Kept before anything can fail, so the stored number is set even when the fetch fails.
    storedImageNumber_ = storedImageNumber;
    // Sent as built: no escaping.
    const std::string url = baseUrl + kRequestFormat + imageNumber + kRequestTail;

    const uint32_t start = Ticks();
    const std::string cacheFile = DownloadToCache(url);
    if (cacheFile.empty()) {
        window_.SetPaneText(pane::kTime, text::kDownloadFailedPane);
        ShowBox(Owner::Viewer, text::kDownloadFailed, text::kCaptionError, Icon::Warning);
        return false;
    }
    char elapsed[64];
    // Ticks are milliseconds, so 1500 becomes 1.5 in the time pane.
    std::snprintf(elapsed, sizeof elapsed, text::kDownloadTimeFormat,
                  static_cast<uint32_t>(Ticks() - start) * 0.001);
    window_.SetPaneText(pane::kTime, elapsed);
    tempFolder_ = paths::Join(settings_.moduleFolder, "temp");
    paths::MakeFolders(tempFolder_);

    File answer(std::fopen(cacheFile.c_str(), "rb"));
    if (!answer) {
        ShowBox(Owner::Viewer, text::kOpenCacheFileFailed, text::kCaptionError, Icon::Warning);
        return false;
    }
    // The answer is read in order with one running offset: count item, name item, version item,
    // then the pages.
    currentPage_ = 1;
    long offset = 0;
    pageCount_ = ReadCountItem(answer.get(), offset);
    // A count of zero is how the server reports a failure.
    if (pageCount_ == 0) {
        answer.reset();
        ShowBox(Owner::Viewer, text::kServerReportedFailure, text::kCaptionError, Icon::Warning);
        return false;
    }
    // Since currentPage_ is 1 and zero returned above, only a negative count gets here.
    if (pageCount_ < currentPage_) {
        ShowBox(Owner::Viewer, text::kPageBeyondCount, text::kCaptionWarning, Icon::Warning);
        currentPage_ = pageCount_;
    }
    std::optional<PageName> name = DerivePageName(ReadTextItem(answer.get(), offset));
    (void)ReadTextItem(answer.get(), offset);  // the version item is not used
    if (!name) {
        answer.reset();
        ShowBox(Owner::Viewer, text::kNameItemFailed, text::kCaptionWarning, Icon::Warning);
        return false;
    }
    pageName_ = *name;

    // On failure the raw answer is kept as TEMP_IMAGE.TXT in the module folder.
    if (!ExtractPages(answer.get(), offset)) {
        answer.reset();
        std::error_code ec;
        std::filesystem::copy_file(cacheFile, paths::Join(settings_.moduleFolder, "TEMP_IMAGE.TXT"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ShowBox(Owner::Viewer, text::kExtractFailed, text::kCaptionError, Icon::Warning);
        return false;
    }
    // One mark flag per extracted page, all cleared.
    markFlags_.assign(pageList_.size(), 0);
    answer.reset();
    // The stored image number names the plain copies; it must not lead out of the temp folder.
    decryptedCopyBase_ = paths::Join(tempFolder_, SafeFileNamePart(storedImageNumber_));

    return true;
}

// Event sinks are disconnected before their hosts are released. Extracted page files, files named
// by the copy base with each listed extension, and the print file are removed. The result is
// always true.
bool ViewerWindow::ClearDocument() {
    for (Cell& cell : cells_) {
        if (cell.connected) cell.host->DisconnectEvents();
        cell.connected = false;
        cell.host.reset();
    }
    cells_.clear();

    for (const std::string& page : pageList_) RemoveQuietly(paths::Join(tempFolder_, page));
    pageList_.clear();
    markFlags_.clear();

    window_.FillRect(markerRect_, Fill::Background);

    if (!decryptedCopyBase_.empty()) {
        for (const char* extension : {".tif", ".jpg", ".bmp"}) RemoveQuietly(decryptedCopyBase_ + extension);
        decryptedCopyBase_.clear();
    }
    if (!printTempFile_.empty()) {
        RemoveQuietly(printTempFile_);
        printTempFile_.clear();
    }
    return true;
}

// Back to a one-by-one grid with no selected cell and no marked page (both -1).
void ViewerWindow::ResetDocumentState() {
    rows_ = 1;
    columns_ = 1;
    tempFolder_.clear();
    pageList_.clear();
    selectedCell_ = -1;
    currentPage_ = 0;
    pageCount_ = 0;
    markerRect_ = Rect{};
    markedPage_ = -1;
}

void ViewerWindow::ServerAddressCommand() {
    // The dialog's default is shown only when the file has no value.
    const std::string shown =
        ini::GetProfileString(kConfigSection, kConfigKey, settings_.dialogDefaultServerUrl, ConfigPath());
    auto confirm = [&](const std::string& typed) {
        Answer answer = window_.ShowMessage({Owner::Dialog, text::kServerAddressWarning,
                                             text::kCaptionWarning, Icon::Warning, Buttons::OkCancel});
        // Cancelling the warning returns the shown value, so the setting is rewritten unchanged.
        return answer == Answer::Ok ? typed : shown;
    };
    // A dialog closed without an answer gives "", and the file is then left alone.
    std::string result = window_.AskServerAddress(shown, confirm).value_or("");
    if (!result.empty()) ini::WriteProfileString(kConfigSection, kConfigKey, result, ConfigPath());
}

std::string ViewerWindow::PageText() const {
    // Reads as "page N of M" in Chinese, for example 第3页/共10页.
    return "第" + std::to_string(currentPage_) + "页/共" + std::to_string(pageCount_) + "页";
}

Rect ViewerWindow::ImageArea() const {
    Size client = window_.ClientSize();
    return Rect{0, layout::kToolbarHeight, client.width, client.height - layout::kStatusBarHeight};
}

bool ViewerWindow::CellVisible(int cell) const {
    // A cell outside the grid counts as hidden, and only a visible flag of exactly 1 counts as
    // shown.
    return cell >= 0 && cell < CellCount() && cells_[static_cast<size_t>(cell)].visible == 1;
}

Rect ViewerWindow::CellRect(int cell) const {
    return cell >= 0 && cell < CellCount() ? cells_[static_cast<size_t>(cell)].rect : Rect{};
}

PageComponent* ViewerWindow::CurrentComponent() const {
    // The last cell's component is the current one, and there is none when no cells exist.
    return cells_.empty() ? nullptr : &cells_.back().host->Component();
}

void ViewerWindow::RefreshZoomPane() {
    PageComponent* component = CurrentComponent();
    if (component == nullptr) return;
    float zoom = detail::AsFloat(detail::Get(*component, dispid::kZoom));
    // The range test keeps the float-to-int conversion defined; NaN and out-of-range zooms show 0,
    // while 150.7 shows 150.
    int whole = (zoom > -2147483648.0f && zoom < 2147483648.0f) ? static_cast<int>(zoom) : 0;
    window_.SetPaneText(pane::kZoom, detail::FormatNumber(text::kZoomTextFormat, whole));
}

}  // namespace folio::viewer
