/*
 * LockedDib locks a handle and keeps header_ only when CheckedHeader accepts the header, the
 * height is positive, the depth is supported and clrUsed is zero or the full palette size.
 * hasPixelDepth then narrows the depths to 1, 4, 8 and 24.
 */
#include "frame/dib_image.hpp"

namespace pixmill {

LockedDib::LockedDib(FolioHandle handle) : lock_(handle) {
    if (!lock_) return;
    auto header = folio::dib::CheckedHeader(lock_.data(), lock_.size());
    // A height of zero or below is rejected, which also turns away top-down DIBs.
    if (!header || header->height <= 0) return;
    switch (header->bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return;
    }
    uint32_t entries = folio::dib::PaletteEntries(header->bitCount);
    if (header->clrUsed != 0 && header->clrUsed != entries) return;
    header_ = header;
}

bool LockedDib::hasPixelDepth() const {
    int bits = bitCount();
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

}  // namespace pixmill
