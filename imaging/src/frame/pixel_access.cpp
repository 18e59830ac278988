/*
 * Gives generic pixel code reads and writes on a raw DIB block, by column and bottom-up row, as
 * colour values or palette indices. Each access computes its byte offset from the header size,
 * table length and padded row length. Byte turns any offset at or past the block's end into
 * nullptr, so reads give 0 and writes are dropped. Palette pictures map colours to indices through
 * NearestEntry, and 24-bit pictures store blue, green and red bytes directly.
 */
#include "frame/pixel_access.hpp"

#include "folio/dib.hpp"

namespace pixmill {

PixelAccess::PixelAccess(unsigned char* bytes, size_t blockSize, int32_t width, int32_t height, int bitCount,
                         uint32_t entries)
    : bytes_(bytes),
      blockSize_(blockSize),
      width_(width),
      height_(height),
      bitCount_(bitCount),
      entries_(entries),
      rowBytes_(folio::dib::RowBytes(width, bitCount)) {}

PixelAccess::PixelAccess(const LockedDib& dib)
    : PixelAccess(dib.bytes(), dib.blockSize(), dib.width(), dib.height(), dib.bitCount(),
                  dib.tableEntries()) {}

// Rows start after the 40-byte header and the 4-byte table entries. A negative r is refused by the
// same test as an offset past the block.
unsigned char* PixelAccess::Byte(int32_t r, size_t column) const {
    size_t table = folio::dib::kInfoHeaderSize + 4u * size_t(entries_);
    size_t offset = table + size_t(r) * rowBytes_ + column;
    if (r < 0 || offset >= blockSize_) return nullptr;
    return bytes_ + offset;
}

uint32_t PixelAccess::ReadIndex(int32_t x, int32_t r) const {
    if (entries_ == 0 || !Inside(x, r)) return 0;
    const unsigned char* p = nullptr;
    switch (bitCount_) {
        case 1:
            p = Byte(r, size_t(x) / 8);
            // Bits run from the most significant: x = 10 reads byte 1, shifted by 7 - 2 = 5.
            return p ? (*p >> (7 - x % 8)) & 1u : 0;
        case 4:
            p = Byte(r, size_t(x) / 2);
            if (p == nullptr) return 0;
            // Even columns hold the high nibble, odd columns the low one.
            return (x % 2 == 1) ? (*p & 0x0Fu) : (*p >> 4);
        case 8:
            p = Byte(r, size_t(x));
            return p ? *p : 0;
        default:
            return 0;
    }
}

void PixelAccess::WriteIndex(int32_t x, int32_t r, uint32_t index) {
    if (entries_ == 0 || !Inside(x, r)) return;
    unsigned char* p = nullptr;
    switch (bitCount_) {
        case 1:
            if ((p = Byte(r, size_t(x) / 8)) == nullptr) return;
            if (index & 1u)
                *p = uint8_t(*p | (0x80u >> (x % 8)));
            else
                *p = uint8_t(*p & ~(0x80u >> (x % 8)));
            return;
        case 4:
            if ((p = Byte(r, size_t(x) / 2)) == nullptr) return;
            if (x % 2 == 1)
                *p = uint8_t((*p & 0xF0u) | (index & 0x0Fu));
            else
                *p = uint8_t((*p & 0x0Fu) | (index & 0x0Fu) << 4);
            return;
        case 8:
            if ((p = Byte(r, size_t(x))) == nullptr) return;
            *p = uint8_t(index);
            return;
        default:
            return;
    }
}

ColorValue PixelAccess::TableColor(uint32_t i) const {
    // An index at or beyond n reads as 0 rather than past the table.
    if (i >= entries_) return 0;
    const auto* entry = folio::dib::Palette(bytes_) + i;
    return MakeColorValue(entry->red, entry->green, entry->blue);
}

void PixelAccess::SetTableColor(uint32_t i, ColorValue color) {
    if (i >= entries_) return;
    auto* entry = folio::dib::Palette(bytes_) + i;
    *entry = folio::dib::RgbQuad{BlueOf(color), GreenOf(color), RedOf(color), 0};
}

uint32_t PixelAccess::NearestEntry(ColorValue color) const {
    const int blue = BlueOf(color), green = GreenOf(color), red = RedOf(color);
    const auto* table = folio::dib::Palette(bytes_);
    // 200000 is above the largest possible distance, 3 × 255² = 195075, so entry 0 is always taken
    // first when n > 0.
    int best = 200000;
    uint32_t bestIndex = 0;
    for (uint32_t i = 0; i < entries_; ++i) {
        int db = table[i].blue - blue, dg = table[i].green - green, dr = table[i].red - red;
        int distance = db * db + dg * dg + dr * dr;
        if (distance < best) {
            best = distance;
            bestIndex = i;
            if (distance == 0) break;
        }
    }
    return bestIndex;
}

ColorValue PixelAccess::ReadColor(int32_t x, int32_t r) const {
    if (entries_ > 0) return TableColor(ReadIndex(x, r));
    if (x < 0) return 0;
    // Byte is asked for the pixel's last byte (red), so one bounds test covers all three; blue and
    // green sit at p[-2] and p[-1].
    const unsigned char* p = Byte(r, size_t(x) * 3 + 2);
    if (p == nullptr) return 0;
    return MakeColorValue(p[0], p[-1], p[-2]);
}

void PixelAccess::WriteColor(int32_t x, int32_t r, ColorValue color) {
    if (!Inside(x, r)) return;
    if (entries_ > 0) {
        WriteIndex(x, r, NearestEntry(color));
        return;
    }
    unsigned char* p = Byte(r, size_t(x) * 3 + 2);
    if (p == nullptr) return;
    p[-2] = BlueOf(color);
    p[-1] = GreenOf(color);
    p[0] = RedOf(color);
}

}  // namespace pixmill
