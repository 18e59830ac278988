// PXMImgGetPixelColor(handle, x, y, color): reads one pixel into a PXMColor;
// PXMImgSetPixelColor(handle, x, y, color): a copy with one pixel set (palette
// pictures get the nearest table entry). x counts columns from 0 at the left,
// y counts rows from 1 at the top.
#include <cstring>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/pixel_access.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

// y runs from 1 (top row) to height (bottom row). Callers turn it into the bottom-up DIB row
// height - y, so y = 1 gives row height - 1 and y = height gives row 0.
bool Inside(const LockedDib& picture, int x, int y) {
    return x >= 0 && x < picture.width() && y >= 1 && y <= picture.height();
}

// Checks run in this order: handle, format, position, then color. A null color with an
// out-of-range position therefore reports the position error. Returns 1 on success and 0 on any
// failure.
int GetPixelColor(FolioHandle handle, int x, int y, PXMColor* color) {
    if (handle == nullptr) return Fail(kC1001NullHandle, 0);
    LockedDib picture(handle);
    if (!picture || !picture.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, 0);
    if (!Inside(picture, x, y)) return Fail(kC1010PosOutOfImage, 0);
    if (color == nullptr) return Fail(kC1012ImageInfoNull, 0);
    const int height = picture.height();
    // For height 10 and y = 3, the pixel is read from DIB row 7.
    const ColorValue value = PixelAccess(picture).ReadColor(x, height - y);
    color->blue = BlueOf(value);
    color->green = GreenOf(value);
    color->red = RedOf(value);
    return 1;
}

FolioHandle SetPixelColor(FolioHandle handle, int x, int y, const PXMColor* color) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    if (!Inside(source, x, y)) return Fail(kC1010PosOutOfImage, FolioHandle{});
    if (color == nullptr) return Fail(kC1012ImageInfoNull, FolioHandle{});
    const int width = source.width(), height = source.height();
    // The picture behind handle is only read. The edit goes to a new picture of the same size.
    folio::UniqueHandle result(CreateHandleLike(source, width, height));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());
    // One memcpy of rowBytes × height from row 0 moves every pixel row, so it depends on the rows
    // being stored contiguously from row 0 upward.
    std::memcpy(target.row(0), source.row(0), source.rowBytes() * size_t(height));
    PixelAccess(target).WriteColor(
        x, height - y, MakeColorValue(uint8_t(color->red), uint8_t(color->green), uint8_t(color->blue)));
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

// Returns 1 when color was filled, and 0 otherwise.
extern "C" PXM_API int PXMImgGetPixelColor(FolioHandle handle, int x, int y, PXMColor* color) {
    return RunCall(0, [&] { return GetPixelColor(handle, x, y, color); });
}

// Returns a new handle, or null on failure.
extern "C" PXM_API FolioHandle PXMImgSetPixelColor(FolioHandle handle, int x, int y, const PXMColor* color) {
    return RunCall(FolioHandle{}, [&] { return SetPixelColor(handle, x, y, color); });
}
