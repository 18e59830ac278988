// PXMImgCrop(handle, left, top, right, bottom): a new picture holding the
// rectangle, edges included. PXMImgDelete(handle, left, top, right, bottom,
// colour): a copy with the rectangle filled (24 bits: the colour; 1 bit: white
// unless the colour is black; 8 bits: the first white table entry).
// Rows count from the top edge; rectangles are reordered and clamped to the
// picture first. The caller's handle is left as it was.
#include <cstring>
#include <utility>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/pixel_access.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

// Edges are inclusive pixel coordinates, with top and bottom counted from the picture's top row.
struct Rectangle {
    int left, top, right, bottom;

    void Reorder() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    void ClampTo(int width, int height) {
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        // Only the far edges are clamped. A rectangle lying wholly outside becomes empty: left 120
        // on a 100-wide picture gives left 120 > right 99.
        if (right > width - 1) right = width - 1;
        if (bottom > height - 1) bottom = height - 1;
    }
    bool Empty() const { return left > right || top > bottom; }
};

// Copies target.width() pixels, starting at column left of a source row, into a target row; the
// caller keeps left + width inside the source.
void CopyColumns(const LockedDib& source, int sourceRow, int left, const LockedDib& target, int targetRow) {
    const int bitCount = source.bitCount(), width = target.width();
    const unsigned char* in = source.row(sourceRow);
    unsigned char* out = target.row(targetRow);
    if (bitCount == 1) {
        for (int c = 0; c < width; ++c) {
            int x = left + c;
            // Only set bits are written, so the target row must start zeroed, as CreateHandleLike
            // blocks do.
            if ((in[x >> 3] >> (7 - (x & 7))) & 1) out[c >> 3] |= uint8_t(0x80 >> (c & 7));
        }
    } else if (bitCount == 4) {
        // 4-bit pixels go through PixelAccess, which handles the nibble order and the bounds.
        const PixelAccess from(source);
        PixelAccess to(target);
        for (int c = 0; c < width; ++c) to.WriteIndex(c, targetRow, from.ReadIndex(left + c, sourceRow));
    } else {
        // At 8, 16, 24 and 32 bits each pixel is whole bytes, so a row segment is one memcpy.
        const size_t bytesPerPixel = size_t(bitCount) / 8;
        std::memcpy(out, in + size_t(left) * bytesPerPixel, size_t(width) * bytesPerPixel);
    }
}

// The first pure white entry (blue + green + red = 765) of the table in use, else 0.
uint8_t FirstWhiteEntry(const LockedDib& picture) {
    const folio::dib::RgbQuad* table = picture.table();
    for (uint32_t i = 0; i < picture.tableEntries(); ++i)
        if (table[i].blue + table[i].green + table[i].red == 765) return uint8_t(i);
    return 0;
}

void FillRow(const LockedDib& picture, int row, int left, int right, uint32_t colour) {
    unsigned char* bytes = picture.row(row);
    switch (picture.bitCount()) {
        case 24:
            for (int x = left; x <= right; ++x) {
                bytes[3 * x] = uint8_t(colour >> 16);
                bytes[3 * x + 1] = uint8_t(colour >> 8);
                bytes[3 * x + 2] = uint8_t(colour);
            }
            break;
        case 1: {
            // Any non-zero channel sets the bit; only colour 0 clears it.
            const bool on = (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF) != 0;
            for (int x = left; x <= right; ++x) {
                if (on)
                    bytes[x >> 3] |= uint8_t(0x80 >> (x & 7));
                else
                    bytes[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            }
            break;
        }
        case 8:
            // At 8 bits the colour argument is not used; the fill index is looked up in the table.
            std::memset(bytes + left, FirstWhiteEntry(picture), size_t(right - left + 1));
            break;
    }
}

// The null and zero-range tests come before the handle is locked, so their messages take
// precedence over C1002.
FolioHandle Crop(FolioHandle handle, int left, int top, int right, int bottom) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    // Equal edges are refused before any reordering, although they would
    // describe a rectangle one pixel wide.
    if (left == right || top == bottom) return Fail(kC1007CropRangeZero, FolioHandle{});
    LockedDib source(handle);
    if (!source) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    const int width = source.width(), height = source.height();
    Rectangle area{left, top, right, bottom};
    area.Reorder();
    area.ClampTo(width, height);
    if (area.Empty()) return Fail(kC1007CropRangeZero, FolioHandle{});

    // Edges are inclusive: left 10 and right 19 give newWidth 10.
    const int newWidth = area.right - area.left + 1, newHeight = area.bottom - area.top + 1;
    folio::UniqueHandle result(CreateHandleLike(source, newWidth, newHeight));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib target(result.get());
    // Turns the top-based bottom edge into a bottom-up row. With height 100, top 10 and bottom 20,
    // source rows 79..89 fill target rows 0..10.
    const int firstSourceRow = height - 1 - area.bottom;
    for (int i = 0; i < newHeight; ++i) CopyColumns(source, firstSourceRow + i, area.left, target, i);
    return result.release();
}

FolioHandle Delete(FolioHandle handle, int left, int top, int right, int bottom, uint32_t colour) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    Rectangle area{left, top, right, bottom};
    area.Reorder();
    // Equal edges are refused before the handle is read and before clamping; the depth check comes
    // later, on the copy.
    if (area.left == area.right || area.top == area.bottom) return Fail(kC1008DeleteRangeZero, FolioHandle{});
    LockedDib source(handle);
    if (!source) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    const int width = source.width(), height = source.height();
    area.ClampTo(width, height);

    // The fill works on a copy of the whole block, leaving the caller's handle untouched.
    folio::UniqueHandle copy(CopyHandleBlock(handle));
    if (!copy) return Fail(kC1003CreateHandleFail, FolioHandle{});
    LockedDib target(copy.get());
    const int bitCount = target.bitCount();
    // Depths 4, 16 and 32 are refused only here, after the copy; UniqueHandle frees the copy.
    if (bitCount != 1 && bitCount != 8 && bitCount != 24) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    if (!area.Empty())  // a rectangle wholly outside the picture fills nothing
        for (int row = height - 1 - area.bottom; row <= height - 1 - area.top; ++row)
            FillRow(target, row, area.left, area.right, colour);
    return copy.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

// This is the exported entry. Failure gives a null handle, and the caller owns any handle
// returned.
extern "C" PXM_API FolioHandle PXMImgDelete(FolioHandle handle, int left, int top, int right, int bottom,
                                            uint32_t colour) {
    return RunCall(FolioHandle{}, [&] { return Delete(handle, left, top, right, bottom, colour); });
}

// This is the exported crop entry. The new picture keeps the source's header fields, resolution
// included, apart from the size fields.
extern "C" PXM_API FolioHandle PXMImgCrop(FolioHandle handle, int left, int top, int right, int bottom) {
    return RunCall(FolioHandle{}, [&] { return Crop(handle, left, top, right, bottom); });
}
