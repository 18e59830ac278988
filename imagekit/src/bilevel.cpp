/*
 * Complements a two-entry colour table together with its 1-bit pixels when the first entry's blue
 * byte is 0xFF and the second entry's blue, green and red complement the first's, so every pixel
 * keeps its colour. Both public forms copy the table out, apply that rule and write it back only
 * when it matched.
 */
#include "imagekit/bilevel.hpp"

#include <algorithm>

#include "imagekit/image.hpp"

namespace imagekit {
namespace {

// The rule on a colour table of two entries and the rows, which may lie apart.
bool NormaliseBilevel(uint8_t (&table)[8], std::span<uint8_t> pixels) {
    if (table[0] != 0xFF) return false;
    for (int channel = 0; channel < 3; ++channel)
        if (table[4 + channel] != uint8_t(~table[channel])) return false;
    // White then black, FF FF FF 00 and 00 00 00 00, becomes 00 00 00 FF and FF FF FF FF, and a
    // white pixel's 0 bit turns to 1.
    for (uint8_t& byte : table) byte = uint8_t(~byte);
    for (uint8_t& byte : pixels) byte = uint8_t(~byte);
    return true;
}

}  // namespace

bool NormaliseBilevel(std::span<uint8_t> tableAndPixels) {
    if (tableAndPixels.size() < 8) return false;
    uint8_t table[8];
    std::copy_n(tableAndPixels.begin(), 8, table);
    if (!NormaliseBilevel(table, tableAndPixels.subspan(8))) return false;
    std::copy_n(table, 8, tableAndPixels.begin());
    return true;
}

bool NormaliseBilevel(Picture& picture) {
    if (picture.bitCount != 1 || picture.palette.size() != 2) return false;
    uint8_t table[8];
    for (int i = 0; i < 2; ++i) {
        const folio::dib::RgbQuad& entry = picture.palette[size_t(i)];
        table[4 * i] = entry.blue;
        table[4 * i + 1] = entry.green;
        table[4 * i + 2] = entry.red;
        table[4 * i + 3] = entry.reserved;
    }
    if (!NormaliseBilevel(table, picture.pixels)) return false;
    for (int i = 0; i < 2; ++i)
        picture.palette[size_t(i)] = {table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]};
    return true;
}

}  // namespace imagekit
