// The PDF builder: one A4 page per compressed picture, the picture at the
// top-left margin corner, shrunk in proportion to fit inside the margins.
#pragma once

#include <string>
#include <vector>

#include "compress.hpp"

namespace picdesk {

// Where a picture of imageWidth × imageHeight pixels (taken as points) is
// drawn on a page: origin bottom left, as the PDF library draws.
struct Placement {
    float x = 0, y = 0, width = 0, height = 0;
};
Placement PlacePicture(float pageWidth, float pageHeight, float imageWidth, float imageHeight, int left,
                       int top);

// folder/fileName with the extension ".pdf"; while a file of that name
// exists, every ".pdf" of the file name (letter case ignored) becomes "1.pdf":
// 文件.pdf, 文件1.pdf, 文件11.pdf, ...
std::string FreePdfPath(const std::string& folder, const std::string& fileName);

struct PdfOutcome {
    bool written = false;  // a PDF file was saved
    std::string path;      // its path
    std::string error;     // "ERROR: <error>-<detail>" for library errors
};

// An empty list writes nothing and is no error. Negative margins
// count as 0; the folder is made when missing (one level). A library error
// frees the document, writes no file and comes back as `error`.
PdfOutcome make_pdf(const std::vector<std::string>& pictures, const std::string& folder,
                    const std::string& fileName, int left, int top, int gap, Progress* progress);

}  // namespace picdesk
