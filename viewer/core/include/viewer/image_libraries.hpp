// The calls the viewer makes into the cipher, image file and image processing
// libraries, gathered in one table so the logic can be run against the real
// libraries or against stand-ins.
#pragma once

#include <functional>
#include <string>

#include "folio/handle.h"

namespace folio::viewer {

// What SaveImageToFile is given: file type code, encode option, JPEG quality.
struct SaveOptions {
    int fileType = 2;  // JPEG
    int encodeOption = 0;
    int jpegQuality = 100;
};

struct ImageLibraries {
    // fnImageDecrypt: 0, or -101..-105.
    std::function<long(const std::string& source, const std::string& target)> decrypt;
    // LoadImageFromFile: a new DIB handle or null.
    std::function<FolioHandle(const std::string& path)> load;
    // SaveImageToFile: 1 written, 0 not.
    std::function<int(FolioHandle dib, const std::string& path, const SaveOptions& options)> save;
    // PXMImgResample: a new DIB handle or null.
    std::function<FolioHandle(FolioHandle dib, int width, int height, int fast)> resample;
};

// The real libraries as far as this build links them; a missing one is an
// empty function, which the viewer treats as a failing call.
ImageLibraries LinkedImageLibraries();

}  // namespace folio::viewer
