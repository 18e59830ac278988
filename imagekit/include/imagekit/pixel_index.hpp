// Palette indexes in DIB rows of 1, 4 and 8 bits: most significant bit first,
// high nibble first. Header only; the depth is a template argument so that
// per-depth loops stay as fast as hand-written unpacking.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagekit {

template <int Bits>
constexpr unsigned IndexAt(const uint8_t* row, size_t x) {
    static_assert(Bits == 1 || Bits == 4 || Bits == 8);
    if constexpr (Bits == 8) return row[x];
    if constexpr (Bits == 4) return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    if constexpr (Bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

template <int Bits>
constexpr void SetIndex(uint8_t* row, size_t x, unsigned index) {
    static_assert(Bits == 1 || Bits == 4 || Bits == 8);
    if constexpr (Bits == 8) {
        row[x] = uint8_t(index);
    } else if constexpr (Bits == 4) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0u) | (index & 0x0Fu)) : uint8_t((b & 0x0Fu) | (index & 0x0Fu) << 4);
    } else {
        const auto mask = uint8_t(0x80u >> (x & 7));
        row[x >> 3] = (index & 1u) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
    }
}

// The same for a depth known only at run time (1, 4 or 8; anything else reads 0).
constexpr unsigned IndexAt(const uint8_t* row, size_t x, int bitCount) {
    return bitCount == 8   ? IndexAt<8>(row, x)
           : bitCount == 4 ? IndexAt<4>(row, x)
           : bitCount == 1 ? IndexAt<1>(row, x)
                           : 0;
}
constexpr void SetIndex(uint8_t* row, size_t x, int bitCount, unsigned index) {
    if (bitCount == 8) SetIndex<8>(row, x, index);
    if (bitCount == 4) SetIndex<4>(row, x, index);
    if (bitCount == 1) SetIndex<1>(row, x, index);
}

}  // namespace imagekit
