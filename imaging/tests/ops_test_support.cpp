/*
 * Implements the operation-test helpers by locking a handle with folio::HandleLock, reading the
 * DIB header from the locked bytes and finding rows with folio::dib::RowOffset. Index and SetIndex
 * unpack and pack 1-, 4- and 8-bit pixels with the leftmost pixel in the high bits. Value and
 * SetValue choose by bitCount: 24-bit pictures go through Pixel24 and SetPixel24, and other depths
 * go through the index pair. FillPattern and Checksum build on these to fill a picture and to
 * fingerprint its whole block.
 */
#include "ops_test_support.hpp"

namespace pixmill::test {

UniqueHandle Uniform24(int width, int height, Bgr colour) {
    UniqueHandle handle = MakeDib(width, height, 24);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) SetPixel24(handle.get(), x, r, colour);
    return handle;
}

void SetResolution(FolioHandle handle, int32_t x, int32_t y) {
    folio::HandleLock lock(handle);
    auto header = folio::dib::ReadHeader(lock.data());
    header.xPelsPerMeter = x;
    header.yPelsPerMeter = y;
    folio::dib::WriteHeader(lock.data(), header);
}

std::vector<folio::dib::RgbQuad> Table(FolioHandle handle) {
    folio::HandleLock lock(handle);
    auto header = folio::dib::ReadHeader(lock.data());
    const auto* table = folio::dib::Palette(lock.data());
    return {table, table + folio::dib::PaletteEntries(header.bitCount)};
}

namespace {

unsigned char* PixelRow(const folio::HandleLock& lock, int r) {
    auto header = folio::dib::ReadHeader(lock.data());
    return lock.data() + folio::dib::RowOffset(header.bitCount, header.width, r);
}

}  // namespace

uint32_t Index(FolioHandle handle, int x, int r) {
    folio::HandleLock lock(handle);
    const unsigned char* row = PixelRow(lock, r);
    switch (folio::dib::ReadHeader(lock.data()).bitCount) {
        case 1:
            // Bit 7 of each byte is the leftmost pixel. For example, x = 10 reads byte 1 shifted
            // right by 7 - 2 = 5.
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            // Even x sits in the high nibble and odd x in the low one. For example, x = 3 takes
            // the low nibble of byte 1.
            return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
        default:
            // Every depth other than 1 and 4 falls here and is read as one byte per pixel.
            return row[x];
    }
}

void SetIndex(FolioHandle handle, int x, int r, uint32_t index) {
    folio::HandleLock lock(handle);
    unsigned char* row = PixelRow(lock, r);
    switch (folio::dib::ReadHeader(lock.data()).bitCount) {
        case 1:
            // Only bit 7 - x % 8 is cleared before the low bit of index is ORed in, so the other
            // seven pixels sharing the byte keep their values.
            row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | (index & 1) << (7 - x % 8));
            break;
        case 4:
            row[x / 2] =
                uint8_t(x % 2 ? (row[x / 2] & 0xF0) | (index & 15) : (row[x / 2] & 0x0F) | (index & 15) << 4);
            break;
        default:
            row[x] = uint8_t(index);
            break;
    }
}

uint32_t Value(FolioHandle handle, int x, int r) {
    if (Header(handle).bitCount != 24) return Index(handle, x, r);
    Bgr p = Pixel24(handle, x, r);
    return p.b | p.g << 8 | p.r << 16;
}

void SetValue(FolioHandle handle, int x, int r, uint32_t value) {
    if (Header(handle).bitCount != 24) return SetIndex(handle, x, r, value);
    SetPixel24(handle, x, r, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)});
}

void FillPattern(FolioHandle handle) {
    auto header = Header(handle);
    // 24-bit pictures keep 24 value bits. Palette depths keep bitCount bits, so 4 bits gives mask
    // 15 and every written value is an index below 2^bitCount.
    const uint32_t mask = header.bitCount == 24 ? 0xFFFFFF : (1u << header.bitCount) - 1;
    for (int r = 0; r < header.height; ++r)
        for (int x = 0; x < header.width; ++x)
            SetValue(handle, x, r,
                     (uint32_t(x) * 7919u + uint32_t(r) * 104729u + uint32_t(x ^ r) * 31u) & mask);
}

uint64_t Checksum(FolioHandle handle) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : Bytes(handle)) hash = (hash ^ byte) * 1099511628211ull;
    // The block size is folded into the final hash after the byte loop.
    return hash ^ FolioMemSize(handle);
}

std::string LastError() { return PXMGetLastErrorInfo(); }

}  // namespace pixmill::test
