// PXMImgFlip(handle): the picture upside down; PXMImgMirror(handle): the
// picture left to right. Both return a new handle with the source's header and
// colour table, and leave the caller's handle as it was.
#include <cstring>

#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/pixel_access.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

// Mirrors one row of whole-byte pixels (8, 16, 24 or 32 bits).
void MirrorBytePixels(const unsigned char* from, unsigned char* to, int width, int bytesPerPixel) {
    for (int x = 0; x < width; ++x)
        std::memcpy(to + size_t(width - 1 - x) * bytesPerPixel, from + size_t(x) * bytesPerPixel,
                    bytesPerPixel);
}

void MirrorBits(const unsigned char* from, unsigned char* to, int width) {
    for (int x = 0; x < width; ++x) {
        if ((from[x >> 3] >> (7 - (x & 7))) & 1) {
            int target = width - 1 - x;
            to[target >> 3] |= uint8_t(0x80 >> (target & 7));
        }
    }
}

FolioHandle Flip(FolioHandle handle) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    folio::UniqueHandle result(CreateHandleLike(source, source.width(), source.height()));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());
    const int height = source.height();
    for (int i = 0; i < height; ++i)
        std::memcpy(target.row(i), source.row(height - 1 - i), source.rowBytes());
    return result.release();
}

FolioHandle Mirror(FolioHandle handle) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    folio::UniqueHandle result(CreateHandleLike(source, source.width(), source.height()));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());
    const PixelAccess in(source);
    PixelAccess out(target);
    const int width = source.width(), height = source.height(), bitCount = source.bitCount();
    for (int r = 0; r < height; ++r) {
        if (bitCount == 1) {
            MirrorBits(source.row(r), target.row(r), width);
        } else if (bitCount == 4) {
            // Nibbles go through the pixel access layer, one index at a time.
            for (int x = 0; x < width; ++x) out.WriteIndex(x, r, in.ReadIndex(width - 1 - x, r));
        } else {
            MirrorBytePixels(source.row(r), target.row(r), width, bitCount / 8);
        }
    }
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgFlip(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&] { return Flip(handle); });
}

extern "C" PXM_API FolioHandle PXMImgMirror(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&] { return Mirror(handle); });
}
