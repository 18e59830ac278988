/*
 * Builds new DIB handles in three ways: a fresh picture of an image kind with its colour table
 * filled from the fixed tables here, a zero-filled picture that takes another picture's header and
 * table at a new size, or a byte copy of a whole block. Each new block is passed to
 * PrepareNewBlock while locked, before its bytes are written. The caller owns every returned
 * handle. Where a step after allocation fails, the block is released (through UniqueHandle or
 * FolioMemFree) and null comes back.
 */
#include "frame/handle_factory.hpp"

#include <cstring>

#include "folio/handle.hpp"
#include "imagekit/image.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

using folio::dib::RgbQuad;

// Red, green, blue as 0xRRGGBB.
constexpr uint32_t kSixteenColors[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Twenty fixed system colours (0-9, 246-255), 18 hue families of twelve
// entries (six tints toward the pure hue, six shades darkening to 0x50), and
// twenty grays from F2 down to 0E.
constexpr uint32_t kSystemColors[256] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFF0D4, 0xFFE2B1, 0xFFD48E, 0xFFC66B, 0xFFB848, 0xFFAA25, 0xFFAA00, 0xDC9200, 0xB97A00, 0x966200,
    0x734A00, 0x503200, 0xFFE3D4, 0xFFC7B1, 0xFFAB8E, 0xFF8F6B, 0xFF7348, 0xFF5725, 0xFF5500, 0xDC4900,
    0xB93D00, 0x963100, 0x732500, 0x501900, 0xFFD4D4, 0xFFB1B1, 0xFF8E8E, 0xFF6B6B, 0xFF4848, 0xFF2525,
    0xFE0000, 0xDC0000, 0xB90000, 0x960000, 0x730000, 0x500000, 0xFFD4E3, 0xFFB1C7, 0xFF8EAB, 0xFF6B8F,
    0xFF4873, 0xFF2557, 0xFF0055, 0xDC0049, 0xB9003D, 0x960031, 0x730025, 0x500019, 0xFFD4F0, 0xFFB1E2,
    0xFF8ED4, 0xFF6BC6, 0xFF48B8, 0xFF25AA, 0xFF00AA, 0xDC0092, 0xB9007A, 0x960062, 0x73004A, 0x500032,
    0xFFD4FF, 0xFFB1FF, 0xFF8EFF, 0xFF6BFF, 0xFF48FF, 0xFF25FF, 0xFE00FE, 0xDC00DC, 0xB900B9, 0x960096,
    0x730073, 0x500050, 0xF0D4FF, 0xE2B1FF, 0xD48EFF, 0xC66BFF, 0xB848FF, 0xAA25FF, 0xAA00FF, 0x9200DC,
    0x7A00B9, 0x620096, 0x4A0073, 0x320050, 0xE3D4FF, 0xC7B1FF, 0xAB8EFF, 0x8F6BFF, 0x7348FF, 0x5725FF,
    0x5500FF, 0x4900DC, 0x3D00B9, 0x310096, 0x250073, 0x190050, 0xD4D4FF, 0xB1B1FF, 0x8E8EFF, 0x6B6BFF,
    0x4848FF, 0x2525FF, 0x0000FE, 0x0000DC, 0x0000B9, 0x000096, 0x000073, 0x000050, 0xD4E3FF, 0xB1C7FF,
    0x8EABFF, 0x6B8FFF, 0x4873FF, 0x2557FF, 0x0055FF, 0x0049DC, 0x003DB9, 0x003196, 0x002573, 0x001950,
    0xD4F0FF, 0xB1E2FF, 0x8ED4FF, 0x6BC6FF, 0x48B8FF, 0x25AAFF, 0x00AAFF, 0x0092DC, 0x007AB9, 0x006296,
    0x004A73, 0x003250, 0xD4FFFF, 0xB1FFFF, 0x8EFFFF, 0x6BFFFF, 0x48FFFF, 0x25FFFF, 0x00FEFE, 0x00DCDC,
    0x00B9B9, 0x009696, 0x007373, 0x005050, 0xD4FFF0, 0xB1FFE2, 0x8EFFD4, 0x6BFFC6, 0x48FFB8, 0x25FFAA,
    0x00FFAA, 0x00DC92, 0x00B97A, 0x009662, 0x00734A, 0x005032, 0xD4FFE3, 0xB1FFC7, 0x8EFFAB, 0x6BFF8F,
    0x48FF73, 0x25FF57, 0x00FF55, 0x00DC49, 0x00B93D, 0x009631, 0x007325, 0x005019, 0xD4FFD4, 0xB1FFB1,
    0x8EFF8E, 0x6BFF6B, 0x48FF48, 0x25FF25, 0x00FE00, 0x00DC00, 0x00B900, 0x009600, 0x007300, 0x005000,
    0xE3FFD4, 0xC7FFB1, 0xABFF8E, 0x8FFF6B, 0x73FF48, 0x57FF25, 0x55FF00, 0x49DC00, 0x3DB900, 0x319600,
    0x257300, 0x195000, 0xF0FFD4, 0xE2FFB1, 0xD4FF8E, 0xC6FF6B, 0xB8FF48, 0xAAFF25, 0xAAFF00, 0x92DC00,
    0x7AB900, 0x629600, 0x4A7300, 0x325000, 0xFFFFD4, 0xFFFFB1, 0xFFFF8E, 0xFFFF6B, 0xFFFF48, 0xFFFF25,
    0xFEFE00, 0xDCDC00, 0xB9B900, 0x969600, 0x737300, 0x505000, 0xF2F2F2, 0xE6E6E6, 0xDADADA, 0xCECECE,
    0xC2C2C2, 0xB6B6B6, 0xAAAAAA, 0x9E9E9E, 0x929292, 0x868686, 0x7A7A7A, 0x6E6E6E, 0x626262, 0x565656,
    0x4A4A4A, 0x3E3E3E, 0x323232, 0x262626, 0x1A1A1A, 0x0E0E0E, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Table entries are stored blue, green, red, reserved, so the low byte of 0xRRGGBB goes first:
// 0x800000 becomes blue 0, green 0, red 0x80.
RgbQuad FromRgb(uint32_t rgb) { return RgbQuad{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0}; }

// The table must have room for the kind's entries (256, 16, 2 or 256). True colour and unknown
// kinds have no table, so nothing is written.
void FillKindTable(RgbQuad* table, int kind) {
    switch (kind) {
        case PXM_KIND_COLOR8:
            for (int i = 0; i < 256; ++i) table[i] = FromRgb(kSystemColors[i]);
            break;
        case PXM_KIND_COLOR4:
            for (int i = 0; i < 16; ++i) table[i] = FromRgb(kSixteenColors[i]);
            break;
        case PXM_KIND_BILEVEL:
            table[0] = RgbQuad{0, 0, 0, 0};
            table[1] = RgbQuad{255, 255, 255, 0};
            break;
        case PXM_KIND_GRAY:
            // Entry i is (i, i, i), the ramp that IsGrayTable reports as gray.
            for (int i = 0; i < 256; ++i) table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            break;
        default:
            break;
    }
}

// A new picture's block, before its pixels are written: a page-sized one is
// backed by huge pages where the system offers them, so that writing it costs
// a few hundred page faults instead of thousands.
void PrepareNewBlock(const folio::HandleLock& lock) {
    // A lock that failed has no block address to advise, so it is skipped.
    if (lock) imagekit::AdviseHugePages(lock.data(), lock.size());
}

}  // namespace

// Sets both out-parameters only when it returns true; on false they keep the caller's values. Gray
// shares the 8-bit layout with COLOR8 and differs only in the table that FillKindTable writes.
bool KindLayout(int kind, int& bitCount, uint32_t& entries) {
    switch (kind) {
        case PXM_KIND_TRUECOLOR:
            bitCount = 24, entries = 0;
            return true;
        case PXM_KIND_COLOR8:
        case PXM_KIND_GRAY:
            bitCount = 8, entries = 256;
            return true;
        case PXM_KIND_COLOR4:
            bitCount = 4, entries = 16;
            return true;
        case PXM_KIND_BILEVEL:
            bitCount = 1, entries = 2;
            return true;
        default:
            return false;
    }
}

FolioHandle CreateHandleOfKind(int32_t width, int32_t height, int kind) {
    int bitCount = 0;
    uint32_t entries = 0;
    if (!KindLayout(kind, bitCount, entries)) return nullptr;
    FolioHandle handle = folio::dib::Create(width, height, bitCount);
    if (handle == nullptr) return nullptr;
    folio::HandleLock lock(handle);
    PrepareNewBlock(lock);
    // The header from Create is read back and rewritten with biClrUsed set, so the recorded table
    // length matches the entries filled below: 256 for gray, 0 for true colour.
    auto header = folio::dib::ReadHeader(lock.data());
    header.clrUsed = entries;
    folio::dib::WriteHeader(lock.data(), header);
    FillKindTable(folio::dib::Palette(lock.data()), kind);
    return handle;
}

FolioHandle CreateHandleLike(const LockedDib& source, int32_t width, int32_t height) {
    auto size = folio::dib::BlockSize(width, height, source.bitCount());
    // An empty size from BlockSize means nothing is allocated and null is returned.
    if (!size) return nullptr;
    // The zero fill matters: the 1-bit path of CopyColumns only ORs set bits into target rows, so
    // every pixel must start at 0.
    folio::UniqueHandle handle(FolioMemAlloc(FOLIO_MEM_ZEROINIT, *size));
    if (!handle) return nullptr;
    folio::HandleLock lock(handle.get());
    if (!lock) return nullptr;
    PrepareNewBlock(lock);
    // Copies the header and the full 2^bitCount table, pixelOffset bytes in all; the pixel rows
    // stay zero.
    std::memcpy(lock.data(), source.bytes(), source.pixelOffset());
    auto header = source.header();
    header.width = width;
    header.height = height;
    // biSizeImage is the padded row length of the new width times the new height; every other
    // header field keeps the source's value.
    header.sizeImage = uint32_t(folio::dib::RowBytes(width, source.bitCount()) * size_t(height));
    folio::dib::WriteHeader(lock.data(), header);
    // Ownership passes to the caller only here; each early return above lets UniqueHandle free the
    // block.
    return handle.release();
}

FolioHandle CopyHandleBlock(FolioHandle source) {
    if (!FolioMemIsValid(source)) return nullptr;
    folio::HandleLock from(source);
    // The size of the whole block, not only header and pixels, so any trailing bytes are copied as
    // well.
    size_t size = FolioMemSize(source);
    FolioHandle copy = FolioMemAlloc(FOLIO_MEM_ZEROINIT, size);
    // A failed allocation gives null. A zero-size source gives the new empty block without locking
    // it, since there are no bytes to copy.
    if (copy == nullptr || size == 0) return copy;
    // The source could not be locked: the new block is freed and null comes back.
    if (!from) {
        FolioMemFree(copy);
        return nullptr;
    }
    folio::HandleLock to(copy);
    PrepareNewBlock(to);
    std::memcpy(to.data(), from.data(), size);
    return copy;
}

void CopyResolution(const LockedDib& source, const LockedDib& target) {
    // Reads the header from the target's bytes, changes only the two resolution fields and writes
    // it back.
    folio::dib::InfoHeader header = folio::dib::ReadHeader(target.bytes());
    header.xPelsPerMeter = source.header().xPelsPerMeter;
    header.yPelsPerMeter = source.header().yPelsPerMeter;
    folio::dib::WriteHeader(target.bytes(), header);
}

}  // namespace pixmill
