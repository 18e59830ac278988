// More helpers for the operation tests, on top of test_support.hpp: pixels of
// any depth by position, a pattern fill, a checksum of a whole block (to show
// a caller's handle was left as it was) and the last-error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace folio::dib {
inline bool operator==(const RgbQuad& a, const RgbQuad& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.reserved == b.reserved;
}
}  // namespace folio::dib

namespace pixmill::test {

using folio::UniqueHandle;

// A 24-bit picture of one colour.
UniqueHandle Uniform24(int width, int height, Bgr colour);
void SetResolution(FolioHandle handle, int32_t xPelsPerMeter, int32_t yPelsPerMeter);
// The 2^bitCount entries of the colour table.
std::vector<folio::dib::RgbQuad> Table(FolioHandle handle);

// Palette index of a 1-, 4- or 8-bit pixel (x, r), r counted from the bottom.
uint32_t Index(FolioHandle handle, int x, int r);
void SetIndex(FolioHandle handle, int x, int r, uint32_t index);
// The index for palette pictures, blue | green << 8 | red << 16 for 24 bits.
uint32_t Value(FolioHandle handle, int x, int r);
void SetValue(FolioHandle handle, int x, int r, uint32_t value);
// Fills every pixel with values that differ between neighbours.
void FillPattern(FolioHandle handle);

// FNV-1a over the whole block, mixed with its size.
uint64_t Checksum(FolioHandle handle);
std::string LastError();

}  // namespace pixmill::test
