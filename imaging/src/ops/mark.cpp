// PXMImgMark(page, mark, x, y, transparent): a copy of the page with the mark
// picture (a seal, a logo) stamped into it. `x` is the page column of the
// mark's left edge, `y` the page row (from the top) on which the mark's bottom
// row lands; the mark extends upward. A mark of another resolution is first
// resampled to the page's. Pages and marks are 1- or 24-bit; a 24-bit mark
// makes a 24-bit result. Light mark pixels (luminance 200 and up) leave a
// 24-bit page visible always, white mark pixels a 1-bit page when
// `transparent` is nonzero.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "imagekit/pixel_index.hpp"
#include "ops/luminance.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

struct Placement {
    int64_t x;     // page column of mark column 0
    int64_t base;  // page row (from the bottom) of mark row 0
};

// Where the mark goes, or false with the text set when no row or column of
// it would land on the page.
bool Place(const LockedDib& page, const LockedDib& mark, int x, int y, Placement& placement) {
    placement = {x, int64_t(page.height()) - 1 - y};
    if (x >= page.width() || y < 0 || int64_t(x) + mark.width() <= 0 || placement.base + mark.height() <= 0) {
        SetLastError(kC1010PosOutOfImagePaste);
        return false;
    }
    return true;
}

// Calls paste(pageRow, pageColumn, markRow, markColumn) for every mark pixel
// that lands on the page.
template <class Paste>
void ForEachCoveredPixel(const LockedDib& page, const LockedDib& mark, const Placement& at, Paste paste) {
    for (int r = 0; r < mark.height(); ++r) {
        const int64_t pageRow = at.base + r;
        if (pageRow < 0 || pageRow >= page.height()) continue;
        for (int c = 0; c < mark.width(); ++c) {
            const int64_t pageColumn = at.x + c;
            if (pageColumn < 0 || pageColumn >= page.width()) continue;
            paste(int(pageRow), int(pageColumn), r, c);
        }
    }
}

// Pastes a 1-bit mark into a 1-bit page it takes over: opaque, the page bit
// becomes the mark bit; transparent, mark bit AND page bit (black is drawn).
FolioHandle PasteBits(folio::UniqueHandle page, FolioHandle markHandle, int x, int y, bool transparent) {
    if (!page || markHandle == nullptr) return Fail(kC1001NullHandlePaste, FolioHandle{});
    {
        LockedDib target(page.get()), mark(markHandle);
        Placement at;
        if (!Place(target, mark, x, y, at)) return nullptr;
        ForEachCoveredPixel(target, mark, at, [&](int pr, int pc, int mr, int mc) {
            const unsigned markBit = imagekit::IndexAt<1>(mark.row(mr), size_t(mc));
            unsigned char* row = target.row(pr);
            const unsigned pageBit = imagekit::IndexAt<1>(row, size_t(pc));
            imagekit::SetIndex<1>(row, size_t(pc), transparent ? (markBit & pageBit) : markBit);
        });
    }
    return page.release();
}

// Pastes a 24-bit mark into a 24-bit page it takes over; when transparent,
// mark pixels of luminance 200 and up are left out.
FolioHandle PasteTrueColour(folio::UniqueHandle page, FolioHandle markHandle, int x, int y,
                            bool transparent) {
    if (!page || markHandle == nullptr) return Fail(kC1001NullHandlePaste, FolioHandle{});
    {
        LockedDib target(page.get()), mark(markHandle);
        Placement at;
        if (!Place(target, mark, x, y, at)) return nullptr;
        if (target.bitCount() != 24 || mark.bitCount() != 24)
            return Fail(kC1002UnsupportedFormat, FolioHandle{});
        ForEachCoveredPixel(target, mark, at, [&](int pr, int pc, int mr, int mc) {
            const unsigned char* from = mark.row(mr) + 3 * size_t(mc);
            if (transparent && Luminance(from[0], from[1], from[2]) >= 200) return;
            std::memcpy(target.row(pr) + 3 * size_t(pc), from, 3);
        });
    }
    return page.release();
}

// A 24-bit copy of a 1-bit picture: white where the bit is 1, black elsewhere.
folio::UniqueHandle ToTrueColour(FolioHandle handle) {
    LockedDib source(handle);
    if (!source || source.bitCount() != 1) return Fail(kC1002UnsupportedFormat, folio::UniqueHandle());
    folio::UniqueHandle result(CreateHandleOfKind(source.width(), source.height(), PXM_KIND_TRUECOLOR));
    if (!result) return Fail(kC1003CreateHandleFail, folio::UniqueHandle());
    LockedDib target(result.get());
    CopyResolution(source, target);
    for (int r = 0; r < source.height(); ++r) {
        const unsigned char* in = source.row(r);
        unsigned char* out = target.row(r);
        for (int x = 0; x < source.width(); ++x)
            if (imagekit::IndexAt<1>(in, size_t(x))) std::memset(out + 3 * size_t(x), 255, 3);
    }
    return result;
}

// Mark size at the page's resolution: truncate(pageResolution / markResolution * markSize).
bool ScaledSize(int32_t pageResolution, int32_t markResolution, int markSize, int& size) {
    const double scaled = std::trunc(double(pageResolution) / double(markResolution) * markSize);
    if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) return false;
    size = int(scaled);
    return true;
}

FolioHandle Mark(FolioHandle pageHandle, FolioHandle markHandle, int x, int y, int transparent) {
    if (pageHandle == nullptr || markHandle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib page(pageHandle), mark(markHandle);
    if (!page || (page.bitCount() != 1 && page.bitCount() != 24))
        return Fail(kC1002UnsupportedFormat, FolioHandle{});
    if (!mark || (mark.bitCount() != 1 && mark.bitCount() != 24))
        return Fail(kC1002UnsupportedFormat, FolioHandle{});
    const auto& pageHeader = page.header();
    const auto& markHeader = mark.header();
    if (markHeader.xPelsPerMeter == 0 || markHeader.yPelsPerMeter == 0)
        return Fail(kC1011DpiZero, FolioHandle{});
    if (pageHeader.xPelsPerMeter == 0 || pageHeader.yPelsPerMeter == 0)
        return Fail(kC1011DpiZero, FolioHandle{});

    // Bring the mark to the page's resolution.
    folio::UniqueHandle scaledMark;
    if (markHeader.xPelsPerMeter != pageHeader.xPelsPerMeter ||
        markHeader.yPelsPerMeter != pageHeader.yPelsPerMeter) {
        int width, height;
        if (!ScaledSize(pageHeader.xPelsPerMeter, markHeader.xPelsPerMeter, mark.width(), width) ||
            !ScaledSize(pageHeader.yPelsPerMeter, markHeader.yPelsPerMeter, mark.height(), height))
            return Fail(kC1003CreateHandleFail, FolioHandle{});
        scaledMark.reset(PXMImgResample(markHandle, width, height, 1));
        if (!scaledMark) return nullptr;  // the resample's text stays
    }
    FolioHandle markToPaste = scaledMark ? scaledMark.get() : markHandle;
    const bool markIsBits = LockedDib(markToPaste).bitCount() == 1;
    const bool keepWhite = (transparent & 0xFF) != 0;

    if (page.bitCount() == 1 && markIsBits)
        return PasteBits(folio::UniqueHandle(PXMCopyHandle(pageHandle)), markToPaste, x, y, keepWhite);
    if (page.bitCount() == 1) return PasteTrueColour(ToTrueColour(pageHandle), markToPaste, x, y, keepWhite);
    if (markIsBits) {
        folio::UniqueHandle colourMark = ToTrueColour(markToPaste);
        return PasteTrueColour(folio::UniqueHandle(PXMCopyHandle(pageHandle)), colourMark.get(), x, y, true);
    }
    return PasteTrueColour(folio::UniqueHandle(PXMCopyHandle(pageHandle)), markToPaste, x, y, true);
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgMark(FolioHandle pageHandle, FolioHandle markHandle, int x, int y,
                                          int transparent) {
    return RunCall(FolioHandle{}, [&] { return Mark(pageHandle, markHandle, x, y, transparent); });
}
