// The page writer: one extracted page of a downloaded document, deciphered
// and stamped ahead (viewer/pages_ahead.hpp), becomes a JPEG picture
// (quality 80) and an HTML page with links to the first, previous, next and
// last page in the document folder; the first page also writes the
// document's index page beside the folder. Between pages the progress bar
// advances and the dialog names the page. Everything the dialog shows or
// asks for a page comes from here, on the dialog's thread, in page order.
#pragma once

#include <functional>
#include <string>

#include "download/progress_port.hpp"
#include "folio/handle.h"
#include "viewer/answer.hpp"
#include "viewer/image_libraries.hpp"
#include "viewer/pages_ahead.hpp"

namespace folio::download {

// What the writer needs of the document and the page.
struct PageJob {
    std::string documentFolder;  // F
    viewer::PageName name;       // base name B and extension E
    std::string tempFolder;      // T, where the enciphered page files are
    int pageCount = 0;           // C
    int pageIndex = 0;           // k, 0 ... C - 1
    std::string pageFile;        // page list entry k (a name in T)
    int listLength = 0;          // L, the current length of the download list
};

struct PageWriterTools {
    const viewer::ImageLibraries& libraries;
    // Shows the box of a blend failure met while stamping the page.
    std::function<void(viewer::BlendError)> reportBlendError;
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

// Writes page k from its prepared page. EndDocument after a page that could
// not be deciphered (told) or a stamp failure the user answered No. A picture
// or HTML file that cannot be written is told and counted in *writeFailures;
// the document goes on. The page's copy is left to the caller.
PageResult WritePage(const PageJob& job, viewer::PreparedPage& page, ProgressPort& dialog,
                     const PageWriterTools& tools, int* writeFailures = nullptr);

}  // namespace folio::download
