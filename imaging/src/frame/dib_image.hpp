// A locked DIB handle, checked before anything reads it: a 40-byte header,
// no compression, width and height above 0, a depth of 1, 4, 8, 16, 24 or 32
// bits, a table length (biClrUsed) of 0 or 2^bitCount, and a block large enough
// for header, 2^bitCount table entries and every row. A handle that fails the
// check is refused by the operations with C1002: a caller's handle is outside
// input and must never make the library read past its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "folio/dib.hpp"
#include "folio/handle.hpp"

namespace pixmill {

class LockedDib {
  public:
    explicit LockedDib(FolioHandle handle);
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    // False for an unknown handle or a block that fails the checks above.
    bool valid() const { return header_.has_value(); }
    explicit operator bool() const { return valid(); }

    const folio::dib::InfoHeader& header() const { return *header_; }
    int32_t width() const { return header_->width; }
    int32_t height() const { return header_->height; }
    int bitCount() const { return header_->bitCount; }
    // 2^bitCount for 1-, 4- and 8-bit pictures, else 0.
    uint32_t tableEntries() const { return folio::dib::PaletteEntries(bitCount()); }
    size_t rowBytes() const { return folio::dib::RowBytes(width(), bitCount()); }
    // Header plus colour table: where the rows start.
    size_t pixelOffset() const { return folio::dib::kInfoHeaderSize + 4u * tableEntries(); }
    size_t pixelBytes() const { return rowBytes() * static_cast<size_t>(height()); }
    // True for the depths that the pixel operations handle: 1, 4, 8, 24.
    bool hasPixelDepth() const;

    unsigned char* bytes() const { return lock_.data(); }
    size_t blockSize() const { return lock_.size(); }
    folio::dib::RgbQuad* table() const { return folio::dib::Palette(bytes()); }
    unsigned char* pixels() const { return bytes() + pixelOffset(); }
    // Row r counted from the bottom (0 = bottom row).
    unsigned char* row(int32_t r) const { return pixels() + static_cast<size_t>(r) * rowBytes(); }

  private:
    folio::HandleLock lock_;
    std::optional<folio::dib::InfoHeader> header_;
};

}  // namespace pixmill
