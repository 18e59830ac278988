// Packed device-independent bitmaps: a 40-byte BITMAPINFOHEADER, the colour
// table (blue, green, red, reserved), then the rows bottom-up, each padded to
// a multiple of 4 bytes. These helpers do the layout arithmetic; they never
// trust a header they are given: sizes that overflow or exceed the block fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "folio/handle.h"

namespace folio::dib {

inline constexpr uint32_t kInfoHeaderSize = 40;
inline constexpr uint32_t kCoreHeaderSize = 12;
inline constexpr uint32_t kBiRgb = 0;

struct InfoHeader {
    uint32_t size = kInfoHeaderSize;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

struct RgbQuad {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// floor((width * bitCount + 31) / 32) * 4; 0 when the width or depth is unusable.
constexpr size_t RowBytes(int64_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0 || bitCount > 32) return 0;
    return static_cast<size_t>((width * bitCount + 31) / 32) * 4;
}

// 2^bitCount entries for 1-, 4- and 8-bit pictures, none otherwise.
constexpr uint32_t PaletteEntries(int bitCount) {
    return (bitCount == 1 || bitCount == 4 || bitCount == 8) ? (1u << bitCount) : 0u;
}

// Where the colour table starts, and where the pixel rows start.
constexpr size_t PaletteOffset() { return kInfoHeaderSize; }
constexpr size_t PixelOffset(int bitCount) { return kInfoHeaderSize + 4u * PaletteEntries(bitCount); }

// Offset of row r (0 = bottom row) from the start of the block.
constexpr size_t RowOffset(int bitCount, int64_t width, int64_t row) {
    return PixelOffset(bitCount) + static_cast<size_t>(row) * RowBytes(width, bitCount);
}

// Total block size of a picture; nullopt when it would overflow or exceed
// maxBytes (a hostile header must not turn into a huge allocation).
std::optional<size_t> BlockSize(int64_t width, int64_t height, int bitCount,
                                size_t maxBytes = size_t{1} << 32);

// Header read and write (little-endian, unaligned-safe).
InfoHeader ReadHeader(const unsigned char* bytes);
void WriteHeader(unsigned char* bytes, const InfoHeader& header);

// Reads the header of a locked block; nullopt unless the block holds a whole
// 40-byte header, a table and every row it describes (width, |height| > 0).
std::optional<InfoHeader> CheckedHeader(const unsigned char* bytes, size_t blockSize);

// A new zero-filled DIB handle with header, 2^bitCount table (left zero) and rows.
// Null when the size is unusable or memory is short.
FolioHandle Create(int32_t width, int32_t height, int bitCount);

// Colour table access on a locked block.
RgbQuad* Palette(unsigned char* bytes);
const RgbQuad* Palette(const unsigned char* bytes);

// Fills the table with the gray ramp of 2^bitCount steps (0 and 255 at the ends).
void SetGrayPalette(unsigned char* bytes, int bitCount);

// Resolution units: DIB headers hold pixels per metre, files and callers dots
// per inch. The one rule for both directions; results beyond the 32-bit
// field's range are clamped to it (a hostile header may give nearly 2^31).
// floor(dpi × 10000 / 254 + 0.5): 200 dpi → 7874.
int32_t DpiToPelsPerMeter(double dpi);
// truncate(ppm × 254 / 10000 + 0.5): 7874 → 200.
int32_t PelsPerMeterToDpi(double ppm);
// A resolution value computed in floating point (a scaled one, say) as the
// field holds it: truncated toward zero and clamped to the 32-bit range.
int32_t ClampedResolution(double value);

}  // namespace folio::dib
