// make_pdf over libharu. libharu reports errors through a callback and then
// returns from the failing call; the callback records the first error, and the
// builder checks for it after each call, frees the document and reports it.
#include "pdf_builder.hpp"

#include <hpdf.h>

#include <filesystem>
#include <memory>

#include "folio/paths.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

struct LibraryError {
    bool raised = false;
    HPDF_STATUS error = 0;
    HPDF_STATUS detail = 0;
};

void PdfErrorHandler(HPDF_STATUS error, HPDF_STATUS detail, void* userData) {
    auto* state = static_cast<LibraryError*>(userData);
    if (state->raised) return;  // the first error is the one to show
    state->raised = true;
    state->error = error;
    state->detail = detail;
}

struct DocumentDeleter {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using Document = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocumentDeleter>;

std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string ReplacePdfWith1Pdf(const std::string& name) {
    const std::string lower = ToLower(name);
    std::string result;
    size_t at = 0;
    while (true) {
        size_t found = lower.find(".pdf", at);
        if (found == std::string::npos) break;
        result += name.substr(at, found - at) + "1.pdf";
        at = found + 4;
    }
    return result + name.substr(at);
}

}  // namespace

Placement PlacePicture(float pageWidth, float pageHeight, float imageWidth, float imageHeight, int left,
                       int top) {
    const float l = float(std::max(left, 0)), t = float(std::max(top, 0));
    const float availW = pageWidth - 2 * l;
    const float availH = pageHeight - 2 * t;
    float w = imageWidth, h = imageHeight;
    const float r = h / w;
    if (w > availW) {
        w = availW;
        h = w * r;
    }
    if (h > availH) {
        h = availH;
        w = h / r;
    }
    return {l, pageHeight - h - t, w, h};
}

std::string FreePdfPath(const std::string& folder, const std::string& fileName) {
    fs::path name = fs::path(folio::paths::FileName(fileName)).replace_extension(".pdf");
    std::string file = name.string();
    std::error_code ec;
    // Only the file name changes: a folder with ".pdf" in its name stays the folder.
    while (fs::exists(folio::paths::Join(folder, file), ec)) file = ReplacePdfWith1Pdf(file);
    return folio::paths::Join(folder, file);
}

PdfOutcome make_pdf(const std::vector<std::string>& pictures, const std::string& folder,
                    const std::string& fileName, int left, int top,
                    int /*gap: kept for the settings, not used by the layout*/, Progress* progress) {
    PdfOutcome outcome;
    if (pictures.empty()) return outcome;
    left = std::max(left, 0);
    top = std::max(top, 0);
    std::error_code ec;
    if (!fs::exists(folder, ec)) fs::create_directory(folder, ec);
    if (progress) progress->Start(int(pictures.size()));

    LibraryError failure;
    Document doc(HPDF_New(PdfErrorHandler, &failure));
    if (!doc) {
        outcome.error = "error: cannot create PdfDoc object";
        return outcome;
    }
    auto failed = [&] {
        if (!failure.raised) return false;
        outcome.error = "ERROR: " + std::to_string(failure.error) + "-" + std::to_string(failure.detail);
        return true;
    };
    int done = 0;
    for (const std::string& picture : pictures) {
        HPDF_Page page = HPDF_AddPage(doc.get());
        if (failed()) return outcome;
        // The library's default page is A4 portrait rounded down to whole
        // points (595 x 841); the exact A4 size is set, 595.276 x 841.89.
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        if (failed()) return outcome;
        const float pageWidth = HPDF_Page_GetWidth(page), pageHeight = HPDF_Page_GetHeight(page);
        HPDF_Image image = HPDF_LoadJpegImageFromFile(doc.get(), picture.c_str());
        if (failed()) return outcome;
        const float w = float(HPDF_Image_GetWidth(image)), h = float(HPDF_Image_GetHeight(image));
        if (failed()) return outcome;
        const Placement at = PlacePicture(pageWidth, pageHeight, w, h, left, top);
        HPDF_Page_DrawImage(page, image, at.x, at.y, at.width, at.height);
        if (failed()) return outcome;
        if (progress) progress->SetValue(++done);
    }
    const std::string target = FreePdfPath(folder, fileName);
    HPDF_SaveToFile(doc.get(), target.c_str());
    if (failed()) {
        fs::remove(target, ec);  // a half-written file is no PDF
        return outcome;
    }
    outcome.written = true;
    outcome.path = target;
    return outcome;
}

}  // namespace picdesk
