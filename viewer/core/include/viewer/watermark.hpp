// Watermark stamping: the watermark picture is shrunk to half the page's
// longer side, repeated over the whole page and averaged into its pixels.
// Every routine returns a new handle (or, for BlendImages, possibly the page
// handle itself) that the caller owns; inputs are never changed.
#pragma once

#include <string>

#include "folio/handle.h"
#include "viewer/image_libraries.hpp"

namespace folio::viewer {

struct WatermarkSize {
    int width = 0;
    int height = 0;
};

// tw = max(Pw, Ph) / 2; s = tw / Ww in double precision; th = Wh * s taken in
// extended precision and truncated, then lowered to Ph when not below it.
WatermarkSize WatermarkTargetSize(int pageWidth, int pageHeight, int watermarkWidth, int watermarkHeight);

// A new picture of width x height repeating the source from its first stored
// row and first column; same bits per pixel (1, 4, 8 or 24). Null otherwise.
FolioHandle TileImage(FolioHandle dib, int width, int height);

// A new 24-bit picture with each 1-, 4- or 8-bit pixel replaced by its colour
// table entry; null for other depths.
FolioHandle PromoteTo24Bit(FolioHandle dib);

enum class BlendError { None, NullHandle, LockFailed };

struct BlendResult {
    FolioHandle dib = nullptr;  // new handle, the page handle itself, or null
    BlendError error = BlendError::None;
};

// Averages the watermark into the page (8 and 24 bits) or makes a grey
// picture of a bilevel page; other depths give the page handle itself. The
// first stored row and the first column are left as they are. A watermark of
// another size is only read where it overlaps the page.
BlendResult BlendImages(FolioHandle page, FolioHandle watermark);

// The stamped page, or null when either picture cannot be read. `blendError`
// receives a blend failure for the caller to report.
FolioHandle StampWatermark(const ImageLibraries& libraries, const std::string& pagePath,
                           const std::string& watermarkPath, BlendError* blendError = nullptr);

}  // namespace folio::viewer
