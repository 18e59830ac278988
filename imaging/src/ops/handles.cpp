// Making, copying and describing handles:
//   PXMCreateHandle(width, height, kind)  a blank picture of an image kind
//   PXMCopyHandle(handle)                 a byte-for-byte copy
//   PXMGetImgInfo / PXMSetImgInfo         size, depth, resolution, black count
//   PXMIsWin30DIB(handle, &converted)     40-byte header test; core headers converted
#include <cstring>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "folio/little_endian.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "frame/resolution.hpp"
#include "pixmill.h"

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMCreateHandle(int width, int height, int kind) {
    return RunCall(FolioHandle{}, [&]() -> FolioHandle {
        int bitCount = 0;
        uint32_t entries = 0;
        // KindLayout is used here only to refuse unknown kinds, since its bitCount and entries
        // outputs are not read again; a zero or negative side gets the same unsupported-format
        // error as a bad kind.
        if (!KindLayout(kind, bitCount, entries) || width <= 0 || height <= 0)
            return Fail(kC1002UnsupportedFormat, FolioHandle{});
        return CreateHandleOfKind(width, height, kind);  // short memory: null, no text
    });
}

extern "C" PXM_API FolioHandle PXMCopyHandle(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&]() -> FolioHandle {
        // A null source here sets its own copy-specific error code rather than the plain
        // null-handle one used by the other calls.
        if (handle == nullptr) return Fail(kC1001NullHandleCopy, FolioHandle{});
        FolioHandle copy = CopyHandleBlock(handle);
        if (copy == nullptr) return Fail(kC1004AllocateFail, FolioHandle{});
        return copy;
    });
}

namespace {

// Pixels whose bit is 0 inside the width × height area of a 1-bit picture.
uint32_t CountZeroBits(const LockedDib& dib) {
    uint32_t count = 0;
    // Example: width 13 gives one full byte (popcount of all 8 bits) and 5 rest bits, read from
    // the top of the next byte down, so padding bits past the width are never counted.
    const int32_t fullBytes = dib.width() / 8, restBits = dib.width() % 8;
    for (int32_t r = 0; r < dib.height(); ++r) {
        const unsigned char* row = dib.row(r);
        for (int32_t i = 0; i < fullBytes; ++i) count += 8 - __builtin_popcount(row[i]);
        for (int32_t b = 0; b < restBits; ++b) count += ((row[fullBytes] >> (7 - b)) & 1) == 0;
    }
    return count;
}

}  // namespace

extern "C" PXM_API int PXMGetImgInfo(FolioHandle handle, PXMImgInfo* imgInfo) {
    return RunCall(0, [&] {
        if (handle == nullptr) return Fail(kC1001NullHandle, 0);
        if (imgInfo == nullptr) return Fail(kC1012ImageInfoNull, 0);
        LockedDib dib(handle);
        if (!dib) return Fail(kC1002UnsupportedFormat, 0);
        imgInfo->bitCount = uint16_t(dib.bitCount());
        imgInfo->height = dib.height();
        imgInfo->width = dib.width();
        imgInfo->xDPI = PelsPerMeterToDpi(dib.header().xPelsPerMeter);
        imgInfo->yDPI = PelsPerMeterToDpi(dib.header().yPelsPerMeter);
        // Pictures of other depths leave blackCount as the caller passed it in.
        if (dib.bitCount() == 1) imgInfo->blackCount = uint16_t(CountZeroBits(dib));  // modulo 65536
        return 1;
    });
}

extern "C" PXM_API int PXMSetImgInfo(FolioHandle handle, const PXMImgInfo* imgInfo) {
    return RunCall(0, [&] {
        if (handle == nullptr) return Fail(kC1001NullHandle, 0);
        if (imgInfo == nullptr) return Fail(kC1012ImageInfoNull, 0);
        LockedDib dib(handle);
        if (!dib) return Fail(kC1002UnsupportedFormat, 0);
        // Only the two resolution fields change; every other header field is written back as it
        // was read.
        auto header = dib.header();
        header.xPelsPerMeter = DpiToPelsPerMeter(imgInfo->xDPI);
        header.yPelsPerMeter = DpiToPelsPerMeter(imgInfo->yDPI);
        folio::dib::WriteHeader(dib.bytes(), header);
        return 1;
    });
}

namespace {

using folio::le::Read16;
using folio::le::Read32;

// Return codes of PXMIsWin30DIB; kNullHandle is also the fallback value given to RunCall.
constexpr int kWin30Dib = 1, kConverted = 0, kNullHandle = -1, kOtherHeader = -2;

// A core-header (12-byte) DIB turned into the 40-byte form; null (with the
// text set) when the block does not hold what its header describes.
FolioHandle ConvertCoreDib(const unsigned char* core, size_t blockSize) {
    if (blockSize < folio::dib::kCoreHeaderSize) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    // Core headers hold 16-bit fields: width at offset 4, height at 6, planes at 8, bit count at
    // 10.
    const int32_t width = Read16(core + 4), height = Read16(core + 6);
    const int bitCount = Read16(core + 10);
    const uint32_t entries = folio::dib::PaletteEntries(bitCount);
    const size_t size = folio::dib::RowBytes(width, bitCount) * size_t(height);
    const size_t coreTable = 3u * entries;
    // The block must hold the 12-byte header, 3 bytes per table entry and every row, so a
    // truncated core DIB is refused before anything is allocated.
    if (folio::dib::kCoreHeaderSize + coreTable + size > blockSize)
        return Fail(kC1002UnsupportedFormat, FolioHandle{});

    // Each table entry widens from 3 to 4 bytes with a zero fourth byte, so the new block is the
    // 40-byte header plus 4 entries-bytes per entry plus the pixel rows.
    const size_t tableBytes = 4u * entries;
    folio::UniqueHandle handle(
        FolioMemAlloc(FOLIO_MEM_ZEROINIT, folio::dib::kInfoHeaderSize + tableBytes + size));
    // Allocation and lock failures return null without calling Fail, so no error text is set.
    if (!handle) return nullptr;
    folio::HandleLock lock(handle.get());
    if (!lock) return nullptr;
    folio::dib::InfoHeader header;
    header.width = width;
    header.height = height;
    header.planes = Read16(core + 8);
    header.bitCount = uint16_t(bitCount);
    header.sizeImage = uint32_t(size);
    header.clrUsed = entries;
    folio::dib::WriteHeader(lock.data(), header);
    auto* table = folio::dib::Palette(lock.data());
    const unsigned char* coreEntry = core + folio::dib::kCoreHeaderSize;
    for (uint32_t i = 0; i < entries; ++i, coreEntry += 3)
        table[i] = folio::dib::RgbQuad{coreEntry[0], coreEntry[1], coreEntry[2], 0};
    // After the table loop coreEntry points just past the core table, at the first pixel row.
    if (size > 0) std::memcpy(lock.data() + folio::dib::kInfoHeaderSize + tableBytes, coreEntry, size);
    return handle.release();
}

}  // namespace

extern "C" PXM_API int PXMIsWin30DIB(FolioHandle handle, FolioHandle* converted) {
    return RunCall(kNullHandle, [&] {
        // Cleared first so every path except a successful conversion leaves the caller's pointer
        // null.
        if (converted != nullptr) *converted = nullptr;
        if (handle == nullptr) return Fail(kC1001NullHandle, kNullHandle);
        folio::HandleLock lock(handle);
        if (!lock || lock.size() < 4) return Fail(kC1002UnsupportedFormat, kOtherHeader);
        uint32_t headerSize = Read32(lock.data());
        // A 40-byte header needs no conversion, and *converted stays null.
        if (headerSize == folio::dib::kInfoHeaderSize) return kWin30Dib;
        // A core header is only converted when the caller gave somewhere to put the result;
        // otherwise it is reported like any other header.
        if (headerSize != folio::dib::kCoreHeaderSize || converted == nullptr)
            return Fail(kC1002UnsupportedFormat, kOtherHeader);
        FolioHandle made = ConvertCoreDib(lock.data(), lock.size());
        // ConvertCoreDib has already set the text, or none for short memory.
        if (made == nullptr) return kOtherHeader;
        *converted = made;
        return kConverted;
    });
}
