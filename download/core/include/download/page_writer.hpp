// The page writer: one extracted page of a downloaded document becomes a
// stamped JPEG picture (quality 80) and an HTML page with links to the
// first, previous, next and last page in the document folder; the first page
// also writes the document's index page beside the folder. Between pages the
// progress bar advances and the dialog names the page.
#pragma once

#include <functional>
#include <string>

#include "download/progress_port.hpp"
#include "folio/handle.h"
#include "viewer/answer.hpp"
#include "viewer/image_libraries.hpp"

namespace folio::download {

// What the writer needs of the document and the page.
struct PageJob {
    std::string documentFolder;  // F
    viewer::PageName name;       // base name B and extension E
    std::string tempFolder;      // T, where the enciphered page files are
    std::string decryptedCopy;   // D: one deciphered copy per document, overwritten for every page
    int pageCount = 0;           // C
    int pageIndex = 0;           // k, 0 ... C - 1
    std::string pageFile;        // page list entry k (a name in T)
    int listLength = 0;          // L, the current length of the download list
};

struct PageWriterTools {
    const viewer::ImageLibraries& libraries;
    // (deciphered page, watermark picture) -> stamped picture or null; the writer frees it.
    std::function<FolioHandle(const std::string&, const std::string&)> stamp;
    std::string watermarkPath;
};

// Page numbers in names have at least three digits: B + "%.3d" + extension.
std::string NumberedName(const std::string& base, int number, const std::string& extension);

// The picture's name: the page file's name with the text behind its last "."
// replaced by "jpg".
std::string PictureName(const std::string& pageFile);

// The bytes of a page: template 105, then template 106 with the links (GBK, CR LF).
std::string PageHtmlBytes(const std::string& first, const std::string& previous, const std::string& next,
                          const std::string& last, const std::string& picture);

enum class PageResult { Written, EndDocument };

// Writes page k. EndDocument after a page that cannot be deciphered (told,
// D removed) or a stamp failure the user answered No (D stays). A picture or
// HTML file that cannot be written is told and counted in *writeFailures;
// the document goes on.
PageResult WritePage(const PageJob& job, ProgressPort& dialog, const PageWriterTools& tools,
                     int* writeFailures = nullptr);

}  // namespace folio::download
