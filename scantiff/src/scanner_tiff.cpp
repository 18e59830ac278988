/*
 * Builds and scans the scanner TIFF layout. FindSignature looks for "JFIF" in the first bytes of a
 * file, and ScanFrameSize walks a JPEG's markers to find its frame size. BuildHeader writes a
 * fixed 768-byte header: a 20-entry directory at offset 8, then data areas at fixed offsets for
 * the date, software, resolutions, description and bits per sample. The JPEG is meant to follow
 * right after this header as the only strip.
 */
#include "scanner_tiff.hpp"

#include "folio/little_endian.hpp"

#include <cstdio>
#include <cstring>

namespace scanwrap {
namespace {

constexpr uint8_t kSignature[4] = {'J', 'F', 'I', 'F'};

// TIFF field type codes, written as the second field of each directory entry.
enum Type : uint16_t { kShort = 3, kLong = 4, kAscii = 2, kRational = 5 };

// Offsets of the data areas the directory points into.
constexpr uint32_t kDateTimeOffset = 608;
// The areas follow one another with no gaps: 608+20=628, +56=684, +8=692, +8=700, +62=762, and 762
// plus three shorts is 768, the header size.
constexpr uint32_t kSoftwareOffset = 628;
constexpr uint32_t kYResolutionOffset = 684;
constexpr uint32_t kXResolutionOffset = 692;
constexpr uint32_t kDescriptionOffset = 700;
constexpr uint32_t kBitsPerSampleOffset = 762;
constexpr uint32_t kRowsPerStrip = 1168;
constexpr uint32_t kDotsPerInch = 100;

constexpr char kDescription[] = "c:\\Program Files\\Kofax\\imgctls\\BIN\\SCN.TIF adding description";
constexpr char kSoftware[] = "Kofax standard Multi-Page TIFF Storage Filter v2.01.000";
// The sizes include the closing NULs, and the fixed offsets depend on them.
static_assert(sizeof kDescription == 62 && sizeof kSoftware == 56);

using folio::le::Write16;
using folio::le::Write32;

// Written to the header as 12 bytes: 16-bit tag, 16-bit type, 32-bit count and a 4-byte value
// field.
struct Entry {
    uint16_t tag;
    Type type;
    uint32_t count;
    uint32_t value;
};

}  // namespace

std::optional<size_t> FindSignature(std::span<const uint8_t> head, uint64_t fileSize) {
    // Worked example: a 1004-byte file gives limit 1000, so offsets 0 to 999 are tried; a 100-byte
    // file gives 96, so the last start tried is 95. A file of 4 bytes or fewer gives a limit of 0
    // or less, and nothing is found.
    const int64_t limit = fileSize > kSignatureWindow + 4 ? int64_t(kSignatureWindow) : int64_t(fileSize) - 4;
    for (int64_t s = 0; s < limit; ++s) {
        // The head can be shorter than the window, so the search stops once four bytes no longer
        // fit.
        if (size_t(s) + 4 > head.size()) break;
        if (std::memcmp(head.data() + s, kSignature, 4) == 0) return size_t(s);
    }
    return std::nullopt;
}

std::optional<FrameSize> ScanFrameSize(std::span<const uint8_t> d) {
    const size_t n = d.size();
    // Returns -1 past the end, so look-ahead checks never read outside the span.
    auto at = [&](size_t i) -> int { return i < n ? d[i] : -1; };
    FrameSize size;
    size_t pos;
    if (at(0) == 0xFF) {
        pos = 1;
    } else {
        if (at(1) != 0xD8) return std::nullopt;
        pos = 2;
    }
    // Set after a 0xFF byte; 0xC0, 0xDA and 0xE0 count as markers only when it is set.
    bool afterFF = false;
    while (pos < n) {
        const uint8_t b = d[pos];
        if (b == 0xFF) {
            afterFF = true;
            pos += 1;
        } else if (b == 0xC0 && afterFF) {
            // Worked example: after FF C0 come two length bytes, the precision byte (which must be
            // 8), then 01 E0 and 02 80, giving height 480 and width 640.
            if (pos + 7 >= n || d[pos + 3] != 8) return std::nullopt;
            size.height = d[pos + 4] << 8 | d[pos + 5];
            size.width = d[pos + 6] << 8 | d[pos + 7];
            pos += 8;
            afterFF = false;
        } else if (b == 0xDA && afterFF) {
            // Returns at the first start of scan, even when no frame came before it, and then both
            // sizes are -1.
            return size;
        } else if (b == 0xE0 && afterFF) {
            if (at(pos + 3) == 'J') {
                pos += 4;
            } else if (at(pos + 4) == 'F') {
                pos += 5;
            } else if (at(pos + 5) == 'I') {
                pos += 6;
            } else if (at(pos + 6) == 'F') {
                pos += 7;
            } else {
                return std::nullopt;
            }
            afterFF = false;
        } else if (b == 0xC0 || b == 0xDA || b == 0xE0) {
            pos += 1;
        } else {
            afterFF = false;
            pos += 1;
            // Only this branch counts toward the limit, so a long segment of ordinary bytes ends
            // the scan once it passes byte 2000.
            if (pos > kFrameScanLimit) return std::nullopt;
        }
    }
    return std::nullopt;  // ran off the end without a start of scan
}

std::array<uint8_t, kHeaderSize> BuildHeader(uint32_t width, uint32_t height, uint32_t jpegLength,
                                             const std::tm& t) {
    // Zero-filled, so every byte the code below does not write stays zero.
    std::array<uint8_t, kHeaderSize> h{};
    const uint8_t tiffHeader[8] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
    std::memcpy(h.data(), tiffHeader, 8);

    const Entry entries[] = {
        {254, kLong, 1, 0},
        {256, kLong, 1, width},
        {257, kLong, 1, height},
        {258, kShort, 3, kBitsPerSampleOffset},
        {259, kShort, 1, 6},  // JPEG, old style
        {262, kShort, 1, 6},  // YCbCr
        {270, kAscii, sizeof kDescription, kDescriptionOffset},
        {273, kLong, 1, kHeaderSize},
        {274, kShort, 1, 1},
        {277, kShort, 1, 3},
        {278, kLong, 1, kRowsPerStrip},
        {279, kLong, 1, jpegLength},
        {282, kRational, 1, kXResolutionOffset},
        {283, kRational, 1, kYResolutionOffset},
        {284, kShort, 1, 2},
        {296, kShort, 1, 2},  // inch
        {305, kAscii, sizeof kSoftware, kSoftwareOffset},
        {306, kAscii, 20, kDateTimeOffset},
        {513, kLong, 1, kHeaderSize},
        {33000, kShort, 1, 0},
    };
    static_assert(sizeof entries / sizeof entries[0] == 20);
    Write16(&h[8], 20);
    uint8_t* p = &h[10];
    for (const Entry& e : entries) {
        Write16(p, e.tag);
        Write16(p + 2, e.type);
        Write32(p + 4, e.count);
        // A one-count short sits in the first two bytes of the value field; the other two stay
        // zero.
        if (e.type == kShort && e.count == 1)
            Write16(p + 8, uint16_t(e.value));
        else
            Write32(p + 8, e.value);
        p += 12;
    }
    // 10 + 20 × 12 = 250, the first byte after the last entry.
    Write32(&h[250], 0);  // no next directory

    char date[32] = {};
    // The modulos keep each field to its width, so the text is 19 characters and, with the NUL,
    // fills the 20 bytes the entry declares.
    std::snprintf(date, sizeof date, "%4d:%02d:%02d %02d:%02d:%02d", (t.tm_year + 1900) % 10000,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    std::memcpy(&h[kDateTimeOffset], date, 20);
    std::memcpy(&h[kSoftwareOffset], kSoftware, sizeof kSoftware);
    Write32(&h[kYResolutionOffset], kDotsPerInch);
    Write32(&h[kYResolutionOffset + 4], 1);
    Write32(&h[kXResolutionOffset], kDotsPerInch);
    Write32(&h[kXResolutionOffset + 4], 1);
    std::memcpy(&h[kDescriptionOffset], kDescription, sizeof kDescription);
    // Three 8s, one for each sample, at the offset that entry 258 points to.
    for (int i = 0; i < 3; ++i) Write16(&h[kBitsPerSampleOffset + 2 * i], 8);
    return h;
}

}  // namespace scanwrap
