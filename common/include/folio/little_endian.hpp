// Little-endian 16- and 32-bit values in byte buffers (DIB headers, TIFF
// headers). Header only, so libraries that link nothing of ours can use it.
#pragma once

#include <cstdint>

namespace folio::le {

constexpr uint16_t Read16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t Read32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
constexpr void Write16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr void Write32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace folio::le
