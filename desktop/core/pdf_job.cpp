/*
 * Runs the PDF job in two stages that stop at the first failure: compression of every source, then
 * make_pdf over the compressed files. Each failure returns with its stage and text and leaves the
 * compressed files on disk. Only a written PDF leads to their removal, and to its path in the
 * outcome.
 */
#include "pdf_job.hpp"

#include "folio/files.hpp"
#include "pdf_builder.hpp"

namespace picdesk {

PdfJobOutcome RunPdfJob(const std::vector<std::string>& sources, const Settings& settings,
                        const std::string& fileName, Progress* progress) {
    PdfJobOutcome outcome;
    CompressionSettings compression{settings.picWidth, settings.picHeight, settings.quality,
                                    settings.gray,     settings.maxSize,   settings.picPath};
    CompressionOutcome compressed = CompressALlPic(sources, compression, progress);
    if (!compressed.ok) {
        outcome.failure = PdfJobOutcome::Failure::kCompression;
        outcome.error = compressed.error;
        return outcome;
    }
    PdfOutcome pdf = make_pdf(compressed.results, settings.pdfFilePath, fileName + ".pdf", settings.pdfLeft,
                              settings.pdfTop, settings.pdfGap, progress);
    // An empty result list makes make_pdf write nothing and give no error text, so that case also
    // counts as a PDF failure.
    if (!pdf.written || !pdf.error.empty()) {
        outcome.failure = PdfJobOutcome::Failure::kPdf;
        outcome.error = pdf.error;
        return outcome;
    }
    for (const std::string& result : compressed.results) folio::files::RemoveQuietly(result);
    outcome.path = pdf.path;
    return outcome;
}

}  // namespace picdesk
