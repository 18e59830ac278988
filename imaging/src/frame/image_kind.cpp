/*
 * Classifies a picture as a PXM_KIND_* value from its bit depth and, for palette depths, from
 * whether its full table is a gray ramp.
 */
#include "frame/image_kind.hpp"

#include "pixmill.h"

namespace pixmill {

bool IsGrayTable(const folio::dib::RgbQuad* table, uint32_t n) {
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (table[i].blue != i || table[i].green != i || table[i].red != i) return false;
    }
    return true;
}

int ImageKindOf(const LockedDib& dib) {
    int bits = dib.bitCount();
    if (bits == 24) return PXM_KIND_TRUECOLOR;
    if (bits != 1 && bits != 4 && bits != 8) return PXM_KIND_OTHER;
    // Gray is tested before depth, so an 8-bit picture with the 0..255 ramp is GRAY rather than
    // COLOR8.
    if (IsGrayTable(dib.table(), dib.tableEntries())) return PXM_KIND_GRAY;
    if (bits == 8) return PXM_KIND_COLOR8;
    if (bits == 4) return PXM_KIND_COLOR4;
    return PXM_KIND_BILEVEL;
}

int ImageKindOf(FolioHandle handle) {
    if (handle == nullptr) return PXM_KIND_NONE;
    LockedDib dib(handle);
    return dib ? ImageKindOf(dib) : PXM_KIND_NONE;
}

}  // namespace pixmill
