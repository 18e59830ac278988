// PXMImgNegative(handle): a copy with inverted colours. Black-and-white and
// 24-bit pictures have their pixels inverted; colour palette pictures have
// their table inverted; gray palette pictures have their indices mirrored
// (i becomes 255 - i, or 15 - i for 4 bits).
#include <cstring>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/image_kind.hpp"
#include "frame/last_error.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

// Inverts the first width bits of a 1-bit row. For width 11 there is 1 whole byte and 3 rest bits,
// so the last byte is XORed with 0xE0 (0xFF << 5, kept to 8 bits). Only its top three pixel bits
// flip, and the five padding bits keep their value.
void InvertBits(unsigned char* row, int width) {
    const int wholeBytes = width / 8, restBits = width % 8;
    for (int i = 0; i < wholeBytes; ++i) row[i] = uint8_t(~row[i]);
    if (restBits != 0) row[wholeBytes] ^= uint8_t(0xFF << (8 - restBits));  // padding bits stay
}

void InvertBytes(unsigned char* row, size_t count) {
    for (size_t i = 0; i < count; ++i) row[i] = uint8_t(~row[i]);
}

// Pixel x lives in byte x >> 1: the high nibble for even x, the low nibble for odd x. Only that
// nibble becomes 15 - index, so index 3 becomes 12, and its neighbour is kept.
void MirrorNibbles(unsigned char* row, int width) {
    for (int x = 0; x < width; ++x) {
        unsigned char& byte = row[x >> 1];
        byte = (x & 1) ? uint8_t((byte & 0xF0) | (15 - (byte & 0x0F)))
                       : uint8_t((byte & 0x0F) | (15 - (byte >> 4)) << 4);
    }
}

// Complements blue, green and red of each of the first entries table entries and leaves the fourth
// byte of each entry as it was. The pixel indices are not touched, so each pixel shows the inverse
// of its old colour.
void InvertTable(unsigned char* bytes, uint32_t entries) {
    folio::dib::RgbQuad* table = folio::dib::Palette(bytes);
    for (uint32_t i = 0; i < entries; ++i) {
        table[i].blue = uint8_t(~table[i].blue);
        table[i].green = uint8_t(~table[i].green);
        table[i].red = uint8_t(~table[i].red);
    }
}

FolioHandle Negative(FolioHandle handle) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    {
        // The source is locked only inside this block, so the lock is released before the handle
        // is copied.
        LockedDib source(handle);
        if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    }
    folio::UniqueHandle result(CopyHandleBlock(handle));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    LockedDib picture(result.get());
    const int width = picture.width(), height = picture.height(), bitCount = picture.bitCount();
    // Only palette depths are tested for a gray table. Colour palettes at 4 or 8 bits get their
    // table inverted and return at once. A 1-bit picture has its bits inverted whatever its table
    // holds.
    const bool grayTable = bitCount != 24 && IsGrayTable(picture.table(), picture.tableEntries());
    if (bitCount != 1 && bitCount != 24 && !grayTable) {
        InvertTable(picture.bytes(), picture.tableEntries());
        return result.release();
    }
    // An 8-bit gray row goes to InvertBytes, whose byte complement turns index i into 255 - i.
    for (int r = 0; r < height; ++r) {
        if (bitCount == 1)
            InvertBits(picture.row(r), width);
        else if (bitCount == 4)
            MirrorNibbles(picture.row(r), width);
        else
            InvertBytes(picture.row(r), size_t(width) * (bitCount / 8));
    }
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

// All edits go to the block copy, so the picture behind handle is left unchanged.
extern "C" PXM_API FolioHandle PXMImgNegative(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&] { return Negative(handle); });
}
