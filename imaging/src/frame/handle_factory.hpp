// Making new DIB handles: of an image kind with its standard colour table, in
// the shape of an existing picture at another size, or as a byte copy.
#pragma once

#include <cstdint>

#include "folio/handle.h"
#include "frame/dib_image.hpp"

namespace pixmill {

// Bit depth and table length of kinds 1..5; false for any other kind.
bool KindLayout(int kind, int& bitCount, uint32_t& entries);

// A new zero-filled handle of the kind (1..5): header with biClrUsed = the
// table length (0 for 24 bits), resolution 0, and the kind's colour table
// (16 VGA colours for kind 3, black and white for kind 4, the gray ramp for
// kind 5, the 256-colour system table for kind 2). Null for another kind, a
// size of 0 or less, or when memory is short.
FolioHandle CreateHandleOfKind(int32_t width, int32_t height, int kind);

// A new zero-filled handle with the source's header and 2^bitCount table,
// biWidth, biHeight and biSizeImage set to the new size. Null when the size
// is unusable or memory is short.
FolioHandle CreateHandleLike(const LockedDib& source, int32_t width, int32_t height);

// A new block of the source block's size holding the same bytes; null for an
// unknown handle or short memory.
FolioHandle CopyHandleBlock(FolioHandle source);

// Gives a new picture the source's two resolution fields (pixels per metre).
void CopyResolution(const LockedDib& source, const LockedDib& target);

}  // namespace pixmill
