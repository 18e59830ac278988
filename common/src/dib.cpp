/*
 * Sizes, checks and builds picture blocks that hold an info header, an optional palette and rows
 * of pixels. BlockSize gives the byte count that CheckedHeader compares with a block's real size
 * and that Create allocates. ReadHeader and WriteHeader move the header fields to and from
 * little-endian bytes at fixed offsets. The rest fills a gray palette and converts resolutions
 * between dots per inch and pixels per meter.
 */
#include "folio/dib.hpp"

#include "folio/little_endian.hpp"

#include <cmath>
#include <cstdint>

#include <cstring>
#include <limits>

namespace folio::dib {
namespace {

using le::Read16;
using le::Read32;
using le::Write16;
using le::Write32;

}  // namespace

// Refuses sizes that are not positive, do not fit int32 or would pass maxBytes. The bound is
// checked by division, so row * height cannot overflow: with 1000 bytes per row and maxBytes minus
// the pixel offset at 5000, a height of 6 is refused.
std::optional<size_t> BlockSize(int64_t width, int64_t height, int bitCount, size_t maxBytes) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    size_t row = RowBytes(width, bitCount);
    if (row == 0) return std::nullopt;
    if (static_cast<size_t>(height) > (maxBytes - PixelOffset(bitCount)) / row) return std::nullopt;
    return PixelOffset(bitCount) + row * static_cast<size_t>(height);
}

InfoHeader ReadHeader(const unsigned char* b) {
    InfoHeader h;
    h.size = Read32(b);
    h.width = static_cast<int32_t>(Read32(b + 4));
    h.height = static_cast<int32_t>(Read32(b + 8));
    h.planes = Read16(b + 12);
    h.bitCount = Read16(b + 14);
    h.compression = Read32(b + 16);
    h.sizeImage = Read32(b + 20);
    h.xPelsPerMeter = static_cast<int32_t>(Read32(b + 24));
    h.yPelsPerMeter = static_cast<int32_t>(Read32(b + 28));
    h.clrUsed = Read32(b + 32);
    h.clrImportant = Read32(b + 36);
    return h;
}

void WriteHeader(unsigned char* b, const InfoHeader& h) {
    Write32(b, h.size);
    Write32(b + 4, static_cast<uint32_t>(h.width));
    Write32(b + 8, static_cast<uint32_t>(h.height));
    Write16(b + 12, h.planes);
    Write16(b + 14, h.bitCount);
    Write32(b + 16, h.compression);
    Write32(b + 20, h.sizeImage);
    Write32(b + 24, static_cast<uint32_t>(h.xPelsPerMeter));
    Write32(b + 28, static_cast<uint32_t>(h.yPelsPerMeter));
    Write32(b + 32, h.clrUsed);
    Write32(b + 36, h.clrImportant);
}

std::optional<InfoHeader> CheckedHeader(const unsigned char* bytes, size_t blockSize) {
    if (bytes == nullptr || blockSize < kInfoHeaderSize) return std::nullopt;
    InfoHeader h = ReadHeader(bytes);
    if (h.size != kInfoHeaderSize || h.compression != kBiRgb) return std::nullopt;
    // A negative height marks rows stored top-down, so only its magnitude counts for the size. It
    // is taken in 64 bits so that INT32_MIN does not overflow.
    int64_t height = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
    auto need = BlockSize(h.width, height, h.bitCount, blockSize);
    if (!need || *need > blockSize) return std::nullopt;
    return h;
}

FolioHandle Create(int32_t width, int32_t height, int bitCount) {
    auto size = BlockSize(width, height, bitCount);
    if (!size) return nullptr;
    // Zero-filled, so the pixels and any palette entries start as zeros until set.
    FolioHandle handle = FolioMemAlloc(FOLIO_MEM_ZEROINIT, *size);
    if (handle == nullptr) return nullptr;
    auto* bytes = static_cast<unsigned char*>(FolioMemLock(handle));
    InfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<uint16_t>(bitCount);
    h.sizeImage = static_cast<uint32_t>(RowBytes(width, bitCount) * static_cast<size_t>(height));
    h.clrUsed = PaletteEntries(bitCount);
    WriteHeader(bytes, h);
    FolioMemUnlock(handle);
    return handle;
}

RgbQuad* Palette(unsigned char* bytes) { return reinterpret_cast<RgbQuad*>(bytes + PaletteOffset()); }
const RgbQuad* Palette(const unsigned char* bytes) {
    return reinterpret_cast<const RgbQuad*>(bytes + PaletteOffset());
}

void SetGrayPalette(unsigned char* bytes, int bitCount) {
    uint32_t n = PaletteEntries(bitCount);
    if (n == 0) return;
    RgbQuad* table = Palette(bytes);
    for (uint32_t i = 0; i < n; ++i) {
        // Spreads the entries evenly from 0 to 255: with 4 entries the gray levels are 0, 85, 170
        // and 255.
        auto v = static_cast<uint8_t>(i * 255 / (n - 1));
        table[i] = RgbQuad{v, v, v, 0};
    }
}

// Saturates at the int32 limits and truncates toward zero in between.
int32_t ClampedResolution(double value) {
    if (!(value == value)) return 0;  // NaN
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

// One inch is 0.0254 m, so 300 dpi gives 300 * 10000 / 254 = 11811.02, rounded to 11811.
int32_t DpiToPelsPerMeter(double dpi) { return ClampedResolution(std::floor(dpi * 10000.0 / 254.0 + 0.5)); }

// There is no floor here: adding 0.5 and truncating rounds only positive values to nearest. 11811
// gives 299.9994 + 0.5, truncated to 300.
int32_t PelsPerMeterToDpi(double ppm) { return ClampedResolution(ppm * 254.0 / 10000.0 + 0.5); }

}  // namespace folio::dib
