// Saving every page as a stamped JPEG picture with its HTML page, printing
// the shown page, and the watermark stamp both use.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "component_calls.hpp"
#include "folio/files.hpp"
#include "folio/handle.hpp"
#include "folio/paths.hpp"
#include "html_pages.hpp"
#include "viewer/messages.hpp"
#include "viewer/pages_ahead.hpp"
#include "viewer/viewer_window.hpp"
#include "viewer/watermark.hpp"
#include "wait_cursor.hpp"

namespace folio::viewer {
namespace {

const SaveOptions kJpegBest{2, 0, 100};

using files::RemoveQuietly;

std::string Numbered(const std::string& base, int index, const char* extension) {
    char number[16];
    std::snprintf(number, sizeof number, "%.3d", index);
    return base + number + extension;
}

// The page file's extension: the text after the first "." of its name, "tif" without one.
std::string PageExtension(const std::string& pageFile) {
    size_t dot = pageFile.find('.');
    return dot == std::string::npos ? std::string("tif") : pageFile.substr(dot + 1);
}

// The page file's name with the text from its last "." replaced by ".jpg",
// unless that "." is its first character.
std::string PictureName(const std::string& pageFile) {
    size_t dot = pageFile.rfind('.');
    if (dot == std::string::npos || dot == 0) return pageFile;
    return pageFile.substr(0, dot) + ".jpg";
}

}  // namespace

FolioHandle ViewerWindow::StampWatermark(const std::string& pagePath, const std::string& watermarkPath) {
    BlendError error = BlendError::None;
    FolioHandle stamped = viewer::StampWatermark(settings_.libraries, pagePath, watermarkPath, &error);
    ReportBlendError(error);
    return stamped;
}

void ViewerWindow::ReportBlendError(BlendError error) {
    if (error == BlendError::NullHandle)
        ShowBox(Owner::None, text::kBitmapHandleNull, text::kBlendCaption, Icon::None);
    else if (error == BlendError::LockFailed)
        ShowBox(Owner::None, text::kBitmapLockFailed, text::kBlendCaption, Icon::None);
}

bool ViewerWindow::WriteHtmlPage(const std::string& path, const std::string& picture,
                                 const std::string& first, const std::string& previous,
                                 const std::string& next, const std::string& last) {
    return files::WriteWholeFile(path, detail::HtmlPageBytes(picture, first, previous, next, last));
}

int ViewerWindow::SavePages() {
    std::optional<std::string> chosen = window_.PickFolder(text::kPickFolderTitle);
    if (!chosen || chosen->empty()) return -1;
    std::string folder = *chosen;
    if (folder.back() == '/') folder.pop_back();
    auto inFolder = [&](const std::string& name) { return folder + "/" + name; };

    // The count item may announce more pages than were written: only the pages
    // in the page list are saved, and the last link names the last of them.
    const int pages = std::min(pageCount_, static_cast<int>(pageList_.size()));
    const std::string& base = pageName_.base;
    const std::string firstLink = Numbered(base, 0, ".htm");
    const std::string lastLink = Numbered(base, std::max(pages - 1, 0), ".htm");
    window_.SetPaneText(pane::kMessage, text::kSaving);
    WaitCursor wait(window_);

    auto fail = [&](const std::string& text) {
        ShowBox(Owner::Viewer, text, "", Icon::None);
        return false;
    };
    auto writeFailed = [&](const std::string& path) {
        return fail(std::string(text::kWriteFailedBefore) + path + text::kWriteFailedAfter);
    };
    // Page i + 1 is deciphered and stamped on a second thread while page i is
    // written; every box comes when page i's turn is reached. The second
    // thread works on its own copies of the document's state (a box's event
    // loop may start loading another document meanwhile).
    const std::vector<std::string> pageList(pageList_.begin(), pageList_.begin() + std::max(pages, 0));
    auto source = [tempFolder = tempFolder_, &pageList](int i) {
        return paths::Join(tempFolder, pageList[static_cast<size_t>(i)]);
    };
    auto prepare = [&, copyBase = decryptedCopyBase_, libraries = settings_.libraries,
                    watermark = WatermarkPath()](int i) {
        const std::string copy = PageCopyPath(copyBase, i, PageExtension(pageList[static_cast<size_t>(i)]));
        return PreparePage(libraries, source(i), copy, watermark);
    };
    auto write = [&](int i, PreparedPage& page) {
        const std::string html = inFolder(Numbered(base, i, ".htm"));
        if (i == 0) firstHtmlPage_ = html;
        const std::string previous = inFolder(Numbered(base, i == 0 ? 0 : i - 1, ".htm"));
        const std::string next = inFolder(Numbered(base, i == pages - 1 ? i : i + 1, ".htm"));
        if (page.decrypted != 0)
            return fail(std::string(text::kDecryptFailedBefore) + source(i) + text::kDecryptFailedAfter);
        ReportBlendError(page.blendError);

        const std::string pictureName = PictureName(pageList[static_cast<size_t>(i)]);
        const std::string picture = inFolder(pictureName);
        if (page.stamped && HandleLock(page.stamped.get())) {
            if (!settings_.libraries.save ||
                settings_.libraries.save(page.stamped.get(), picture, kJpegBest) != 1)
                return writeFailed(picture);
        } else {
            // No stamp (watermark missing or page unreadable): the page in its own format.
            std::error_code ec;
            std::filesystem::copy_file(page.copy, picture, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec) return writeFailed(picture);
        }
        if (!WriteHtmlPage(html, pictureName, firstLink, previous, next, lastLink)) return writeFailed(html);
        return true;
    };
    return WritePagesAhead(pages, prepare, write, PrepareAheadByDefault()) ? 0 : -1;
}

void ViewerWindow::PrintCurrentPage() {
    PageComponent* component = CurrentComponent();
    if (component == nullptr) return;
    const std::string shown = detail::AsText(detail::Get(*component, dispid::kFilePath));
    UniqueHandle stamped(StampWatermark(shown, WatermarkPath()));
    if (stamped && HandleLock(stamped.get())) {
        if (!printTempFile_.empty()) RemoveQuietly(printTempFile_);
        const std::string printFolder = paths::Join(settings_.moduleFolder, "print");
        printTempFile_ = paths::Join(printFolder, "TEMP_OUT_IMAGE.TIF");
        paths::MakeFolders(printFolder);
        if (settings_.libraries.save &&
            settings_.libraries.save(stamped.get(), printTempFile_, kJpegBest) == 1) {
            shell_.Print(printTempFile_);
        } else {
            ShowBox(Owner::Viewer,
                    std::string(text::kPrintFileFailedBefore) + printTempFile_ + text::kPrintFileFailedAfter,
                    text::kCaptionError, Icon::Warning);
        }
        return;
    }
    // No stamp: the shown file is printed as it is.
    shell_.Print(shown);
}

}  // namespace folio::viewer
