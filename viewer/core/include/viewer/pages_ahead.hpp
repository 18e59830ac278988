// Writing a document's pages on two cores. Saving and downloading turn every
// page into a stamped picture the same way: decipher the page file into a
// copy, stamp the copy with the watermark, then encode and write the picture
// and its HTML page. While page k is encoded and written on the calling
// thread, page k + 1 is deciphered and stamped on a second one.
//
// The preparing step shows nothing and asks nothing: what it has to report
// (a page that could not be deciphered, a blend failure) travels in its
// PreparedPage and is reported by the writing step, so boxes, questions and
// progress come in page order, at the moments a one-thread run shows them,
// and a failure on page k + 1 only after page k is done.
#pragma once

#include <functional>
#include <string>

#include "folio/handle.hpp"
#include "viewer/image_libraries.hpp"
#include "viewer/watermark.hpp"

namespace folio::viewer {

// One page deciphered and stamped, waiting to be written.
struct PreparedPage {
    std::string copy;      // the deciphered copy of the page file
    long decrypted = -1;   // the decipher call's result: 0 deciphered
    UniqueHandle stamped;  // the stamped picture; null without a stamp (no watermark, unreadable page)
    BlendError blendError = BlendError::None;
};

// Deciphers `source` into `copy` and, when that worked, stamps the copy.
// Safe on a second thread beside the writing of another page: it calls only
// the image libraries' decipher and load (a missing decipher counts as -102,
// the viewer's rule for a missing library).
PreparedPage PreparePage(const ImageLibraries& libraries, const std::string& source, const std::string& copy,
                         const std::string& watermarkPath);

// The deciphered copy of page k: `base` + "_temp." + extension for even
// pages, `base` + "_temp1." + extension for odd ones, so the page being
// written and the page being prepared never share a file.
std::string PageCopyPath(const std::string& base, int page, const std::string& extension);

// Frees the picture and removes the copy of a page that will not be written.
void DiscardPreparedPage(PreparedPage& page);

using PreparePageFn = std::function<PreparedPage(int page)>;
// Writes page k on the calling thread; false ends the run.
using WritePageFn = std::function<bool(int page, PreparedPage& prepared)>;

// Writes pages 0 .. count - 1 in order. With `ahead`, prepare(k + 1) runs on
// a second thread while write(k) runs; otherwise prepare(k) and write(k)
// take turns on the calling thread. Each page is discarded (picture freed,
// copy removed) as soon as write(k) returns. When write returns false the
// run ends there: a page prepared ahead is waited for and discarded too, and
// nothing more is started. An exception from either step
// comes out of the run after the other thread's work has ended. True when
// every page was written.
bool WritePagesAhead(int count, const PreparePageFn& prepare, const WritePageFn& write, bool ahead);

// Whether the pages of a save or download are prepared ahead: only when the
// process may use more than one core.
bool PrepareAheadByDefault();

}  // namespace folio::viewer
