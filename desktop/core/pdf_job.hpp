// The PDF job as the PDF window and `picdesk build` run it: every picture
// compressed into the picture folder, one PDF page per compressed picture,
// then the compressed pictures removed again.
#pragma once

#include <string>
#include <vector>

#include "compress.hpp"
#include "settings.hpp"

namespace picdesk {

struct PdfJobOutcome {
    enum class Failure { kNone, kCompression, kPdf };
    Failure failure = Failure::kNone;
    std::string error;  // the decoder's or the PDF library's text
    std::string path;   // the PDF written
};

// Compresses `sources` with the picture settings, writes `fileName` + ".pdf"
// into the PDF folder and removes the compressed pictures. A failed PDF keeps
// them, so the user can mend the page and build again.
PdfJobOutcome RunPdfJob(const std::vector<std::string>& sources, const Settings& settings,
                        const std::string& fileName, Progress* progress);

}  // namespace picdesk
