// Image kinds (PXM_KIND_*) and the gray test of a colour table.
#pragma once

#include <cstdint>

#include "folio/dib.hpp"
#include "folio/handle.h"
#include "frame/dib_image.hpp"

namespace pixmill {

// True when n > 0 and entry i is (i, i, i) for every i < n. A 1-bit table
// (0,0,0), (1,1,1) is gray; the usual black and white table is not.
bool IsGrayTable(const folio::dib::RgbQuad* table, uint32_t n);

// The kind of a checked picture: 24 bits → 1; 1, 4, 8 bits → 5 when the
// 2^bitCount table passes the gray test, else 4, 3, 2; other depths → 6.
int ImageKindOf(const LockedDib& dib);

// The same for a handle: -1 for a null or unreadable handle.
int ImageKindOf(FolioHandle handle);

}  // namespace pixmill
