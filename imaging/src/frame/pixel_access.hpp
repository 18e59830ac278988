// The pixel access layer: the generic code paths read and write pixels as
// colour values through it (bit depths without a dedicated loop).
//
// Colour value: red in bits 0-7, green in 8-15, blue in 16-23 (a COLORREF).
// Positions are a column x and a row r counted from the bottom. The table
// length n is 2^bitCount for palette pictures and 0 for 24 bits; the rows start
// at 40 + 4n. Every access is also kept inside the locked block, so a caller's
// mistake reads 0 or writes nothing instead of touching foreign memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/dib_image.hpp"

namespace pixmill {

using ColorValue = uint32_t;

constexpr ColorValue MakeColorValue(uint8_t red, uint8_t green, uint8_t blue) {
    return ColorValue(red) | ColorValue(green) << 8 | ColorValue(blue) << 16;
}
constexpr uint8_t RedOf(ColorValue c) { return uint8_t(c); }
constexpr uint8_t GreenOf(ColorValue c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(ColorValue c) { return uint8_t(c >> 16); }

class PixelAccess {
  public:
    // Over a whole locked block (bytes .. bytes + blockSize).
    PixelAccess(unsigned char* bytes, size_t blockSize, int32_t width, int32_t height, int bitCount,
                uint32_t entries);
    // Over a checked picture, with n = 2^bitCount (0 for 24 bits).
    explicit PixelAccess(const LockedDib& dib);

    // Palette index at (x, r); 0 outside the picture, for n = 0 and for depths
    // other than 1, 4, 8.
    uint32_t ReadIndex(int32_t x, int32_t r) const;
    // Sets one bit, one nibble or one byte; nothing outside or for n = 0.
    void WriteIndex(int32_t x, int32_t r, uint32_t index);
    // Table entry i as a colour value; 0 for i >= n.
    ColorValue TableColor(uint32_t i) const;
    void SetTableColor(uint32_t i, ColorValue color);
    // The first entry of smallest squared distance (stops at an exact match);
    // 0 when n = 0.
    uint32_t NearestEntry(ColorValue color) const;
    // The colour at (x, r): the table colour of the index, or the 24-bit bytes.
    ColorValue ReadColor(int32_t x, int32_t r) const;
    // Writes the nearest entry's index, or the 24-bit bytes; nothing outside.
    void WriteColor(int32_t x, int32_t r, ColorValue color);

  private:
    bool Inside(int32_t x, int32_t r) const { return x >= 0 && r >= 0 && x < width_ && r < height_; }
    // Offset of byte `column` of row r, or nullptr when that byte is outside the block.
    unsigned char* Byte(int32_t r, size_t column) const;

    unsigned char* bytes_;
    size_t blockSize_;
    int32_t width_;
    int32_t height_;
    int bitCount_;
    uint32_t entries_;
    size_t rowBytes_;
};

}  // namespace pixmill
