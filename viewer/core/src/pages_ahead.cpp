/*
 * Deciphers each page of a document into a copy, stamps a watermark on it, and hands it to a
 * writer, optionally preparing page k + 1 on a second thread while page k is written.
 * WritePagesAhead drives the loop. After every write, whether it returns or throws, the page's
 * stamped picture and copy are removed. When the writer stops or throws, a page already being
 * prepared is waited for and discarded. PageCopyPath gives neighbouring pages different copy names
 * so the two threads never share a file.
 */
#include "viewer/pages_ahead.hpp"

#include <exception>
#include <future>

#include "folio/cores.hpp"
#include "folio/files.hpp"

namespace folio::viewer {

PreparedPage PreparePage(const ImageLibraries& libraries, const std::string& source, const std::string& copy,
                         const std::string& watermarkPath) {
    PreparedPage page;
    page.copy = copy;
    // With no decipher routine linked, -102 stands for the failure; any nonzero result skips
    // stamping.
    page.decrypted = libraries.decrypt ? libraries.decrypt(source, copy) : -102;
    if (page.decrypted != 0) return page;
    page.stamped.reset(StampWatermark(libraries, copy, watermarkPath, &page.blendError));
    return page;
}

std::string PageCopyPath(const std::string& base, int page, const std::string& extension) {
    // Even pages use "_temp.", odd pages "_temp1.": base "x", page 3 and "tif" give "x_temp1.tif",
    // while page 4 gives "x_temp.tif".
    return base + (page % 2 == 0 ? "_temp." : "_temp1.") + extension;
}

void DiscardPreparedPage(PreparedPage& page) {
    page.stamped.reset();
    if (!page.copy.empty()) files::RemoveQuietly(page.copy);
}

namespace {

// Waits for a page prepared ahead that will not be written and discards it;
// a failure while preparing it no longer matters.
void DiscardAhead(std::future<PreparedPage>& ahead) {
    // The last page launches no preparation, so its future has no shared state.
    if (!ahead.valid()) return;
    try {
        PreparedPage page = ahead.get();
        DiscardPreparedPage(page);
    } catch (...) {
    }
}

}  // namespace

bool WritePagesAhead(int count, const PreparePageFn& prepare, const WritePageFn& write, bool ahead) {
    // Every page's copy and picture go as soon as the page is written or given up.
    auto writeAndDiscard = [&](int k, PreparedPage& page) {
        bool goOn = false;
        try {
            goOn = write(k, page);
        } catch (...) {
            DiscardPreparedPage(page);
            throw;
        }
        DiscardPreparedPage(page);
        return goOn;
    };
    if (!ahead) {
        for (int k = 0; k < count; ++k) {
            PreparedPage page = prepare(k);
            if (!writeAndDiscard(k, page)) return false;
        }
        return true;
    }
    if (count <= 0) return true;
    // The first page is prepared on the calling thread.
    PreparedPage current = prepare(0);  // nothing to overlap with yet
    for (int k = 0; k < count; ++k) {
        std::future<PreparedPage> next;
        // Launched before page k is written so that the two overlap.
        if (k + 1 < count) next = std::async(std::launch::async, prepare, k + 1);
        bool goOn = false;
        try {
            goOn = writeAndDiscard(k, current);
        } catch (...) {
            DiscardAhead(next);
            throw;
        }
        if (!goOn) {
            DiscardAhead(next);
            return false;
        }
        // A failure in the second thread is rethrown here, after page k has already been
        // discarded.
        if (next.valid()) current = next.get();
    }
    return true;
}

// Pages are prepared ahead only when more than one core is reported.
bool PrepareAheadByDefault() { return UsableCores() > 1; }

}  // namespace folio::viewer
