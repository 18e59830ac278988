// The page writer: decipher, stamp, save as JPEG 80, write the HTML pages,
// advance the dialog.
#include "download/page_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "download/folders.hpp"
#include "download/texts.hpp"
#include "folio/files.hpp"
#include "folio/handle.hpp"
#include "folio/paths.hpp"
#include "viewer/html_file.hpp"
#include "viewer/messages.hpp"

namespace folio::download {
namespace {

// Passed unchanged to every save of a stamped page; the batch test's fake libraries report such a
// save as "type2 q80".
const viewer::SaveOptions kJpeg80{2, 0, 80};

}  // namespace

// "%.3d" pads to at least three digits, so "ab", 12, ".htm" gives "ab012.htm", while 1000 stays
// four digits as "ab1000.jpg".
std::string NumberedName(const std::string& base, int number, const std::string& extension) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.3d", number);
    return base + digits + extension;
}

// Only the text after the last dot is replaced, so "a000.b.tif" becomes "a000.b.jpg"; a name
// without a dot gets ".jpg" appended.
std::string PictureName(const std::string& pageFile) {
    const size_t dot = pageFile.rfind('.');
    return (dot == std::string::npos ? pageFile + "." : pageFile.substr(0, dot + 1)) + "jpg";
}

// The five texts fill the page template in this order: first, previous, next, last, then the
// picture.
std::string PageHtmlBytes(const std::string& first, const std::string& previous, const std::string& next,
                          const std::string& last, const std::string& picture) {
    return viewer::HtmlFileBytes(text::kPageHead, text::kPageBody, {first, previous, next, last, picture});
}

// Returns EndDocument only when deciphering failed or the user refuses the unstamped picture; a
// failed write is counted and reported, but the page still returns Written and the bar still
// moves. writeFailures may be null.
PageResult WritePage(const PageJob& job, viewer::PreparedPage& page, ProgressPort& dialog,
                     const PageWriterTools& tools, int* writeFailures) {
    // Every message is owned by the viewer and offers a single Ok button.
    auto tell = [&](const std::string& text, const char* caption, viewer::Icon icon) {
        dialog.ShowMessage({viewer::Owner::Viewer, text, caption, icon, viewer::Buttons::Ok});
    };
    auto writeFailed = [&](const std::string& path) {
        if (writeFailures != nullptr) ++*writeFailures;
        tell(std::string(text::kWriteFailedBefore) + path + text::kWriteFailedAfter,
             viewer::text::kCaptionError, viewer::Icon::Warning);
    };

    // 1. The page deciphered into its copy.
    if (page.decrypted != 0) {
        // A nonzero decrypted field means deciphering failed; the message names the enciphered
        // source in the temp folder, and nothing is written, asked or advanced.
        const std::string source = paths::Join(job.tempFolder, job.pageFile);
        tell(std::string(viewer::text::kDecryptFailedBefore) + source + viewer::text::kDecryptFailedAfter, "",
             viewer::Icon::None);
        return PageResult::EndDocument;
    }

    // 2-4. Save the stamped page as JPEG; without a stamp, the deciphered page itself if the user agrees.
    if (tools.reportBlendError) tools.reportBlendError(page.blendError);
    // The picture keeps the page file's base name, and the HTML links it by this bare name,
    // relative to the document folder.
    const std::string pictureName = PictureName(job.pageFile);
    const std::string picture = paths::Join(job.documentFolder, pictureName);
    // The stamped picture is saved only when it exists and its handle locks; otherwise the code
    // goes to the yes/no question.
    if (page.stamped && HandleLock(page.stamped.get())) {
        // A missing save function counts as a failed write, just like any save result other than
        // 1.
        if (!tools.libraries.save || tools.libraries.save(page.stamped.get(), picture, kJpeg80) != 1)
            writeFailed(picture);
    } else {
        // No ends the document before this page has either a picture or an HTML file.
        if (!dialog.AskYesNo(text::kStampFailedQuestion, viewer::text::kCaptionHint))
            return PageResult::EndDocument;
        // The error_code overload of copy_file reports failure in ec instead of throwing, and an
        // existing picture is overwritten.
        std::error_code ec;
        std::filesystem::copy_file(page.copy, picture, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) writeFailed(picture);
    }
    // Both branches release the stamped picture here, before the HTML is written.
    page.stamped.reset();

    // 5. The page's HTML page, links relative to the document folder.
    const int k = job.pageIndex;
    // Previous and next are clamped at the ends: page 0 links back to itself and the last page
    // links forward to itself, so a one-page document points all four links at page 000.
    const int lastPage = job.pageCount - 1;
    const std::string first = NumberedName(job.name.base, 0, ".htm");
    const std::string previous = NumberedName(job.name.base, k == 0 ? 0 : k - 1, ".htm");
    const std::string next = NumberedName(job.name.base, k == lastPage ? k : k + 1, ".htm");
    const std::string last = NumberedName(job.name.base, lastPage, ".htm");
    const std::string html = paths::Join(job.documentFolder, NumberedName(job.name.base, k, ".htm"));
    if (!files::WriteWholeFile(html, PageHtmlBytes(first, previous, next, last, pictureName)))
        writeFailed(html);

    // 6. The index page beside the folder, its links leading into it.
    if (k == 0) {
        // The index page sits beside the document folder as "<folder>.html", so each of its links
        // goes "./A01/..." into the folder; it is written only on page 0.
        const std::string into = "./" + LastFolderName(job.documentFolder) + "/";
        const std::string index = job.documentFolder + ".html";
        if (!files::WriteWholeFile(index, PageHtmlBytes(into + first, into + previous, into + next,
                                                        into + last, into + pictureName)))
            writeFailed(index);
    }

    // 7-8. Advance the bar by this page's share of the document's share; name the page.
    const int step =
        job.listLength > 1 && job.pageCount > 0 ? (100 / (job.listLength - 1)) / job.pageCount : 0;
    // The step uses integer division: 100 over listLength - 1 documents, then over the pages.
    // listLength 3 with 3 pages gives (100 / 2) / 3 = 16, so the bar ends at 48, not 50. A
    // listLength of 1 or less, or a page count of 0, adds nothing.
    dialog.SetProgressPosition(dialog.ProgressPosition() + step);
    // The current-file label shows the JPEG name with the server suffix appended.
    dialog.SetText(control::kCurrentFileLabel, pictureName + text::kFromServerSuffix);
    return PageResult::Written;
}

}  // namespace folio::download
