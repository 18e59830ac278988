// Shared helpers of the codecs and the whole-file reading and writing.
#include "codec_support.hpp"

#include "folio/files.hpp"

#include <cstdio>
#include <memory>

namespace imagekit {

void SetGrayRamp(Picture& picture) {
    size_t n = picture.palette.size();
    for (size_t i = 0; i < n; ++i) {
        // With n entries, entry i gets i × 255 / (n − 1): for 16 entries, entry 1 gets 17 and
        // entry 15 gets 255. A one-entry palette gets 0, which keeps the division away from zero.
        auto v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
        picture.palette[i] = folio::dib::RgbQuad{v, v, v, 0};
    }
}

bool HasGrayPalette(const Picture& picture) {
    // A picture without a palette, such as a 24-bit one, never counts as gray.
    if (picture.palette.empty()) return false;
    for (const auto& q : picture.palette)
        if (q.red != q.green || q.green != q.blue) return false;
    return true;
}

bool HasGrayRamp(const Picture& picture) {
    size_t n = picture.palette.size();
    // Fewer than two entries cannot form a ramp. Every entry is already gray here, so only red is
    // compared with the level SetGrayRamp would give.
    if (n < 2 || !HasGrayPalette(picture)) return false;
    for (size_t i = 0; i < n; ++i)
        if (picture.palette[i].red != uint8_t(i * 255 / (n - 1))) return false;
    return true;
}

void RowToBgr(const Picture& picture, int32_t fromBottom, uint8_t* bgr) {
    const uint8_t* row = picture.row(fromBottom);
    // 24-bit rows are already stored as blue, green, red, so they are copied unchanged.
    if (picture.bitCount == 24) {
        std::copy(row, row + size_t(picture.width) * 3, bgr);
        return;
    }
    for (int32_t x = 0; x < picture.width; ++x) {
        // 1-, 4- and 8-bit rows go through the palette, one lookup per pixel.
        const auto& q = picture.palette[PixelIndex(row, x, picture.bitCount)];
        bgr[3 * x] = q.blue;
        bgr[3 * x + 1] = q.green;
        bgr[3 * x + 2] = q.red;
    }
}

void RowToGray(const Picture& picture, int32_t fromBottom, uint8_t* gray) {
    const uint8_t* row = picture.row(fromBottom);
    // On palette pictures the gray level is the entry's red, which equals green and blue only on a
    // gray palette.
    for (int32_t x = 0; x < picture.width; ++x)
        gray[x] = picture.bitCount == 24 ? row[3 * x + 1]
                                         : picture.palette[PixelIndex(row, x, picture.bitCount)].red;
}

bool ConvertTo24(Picture& picture, std::string& error) {
    // A 24-bit picture needs no conversion and stays untouched.
    if (picture.bitCount == 24) return true;
    Picture out;
    if (!out.Allocate(picture.width, picture.height, 24, error)) return false;
    out.xDpi = picture.xDpi;
    out.yDpi = picture.yDpi;
    for (int32_t y = 0; y < picture.height; ++y) RowToBgr(picture, y, out.row(y));
    // The picture is replaced only after every row is converted, so a failed Allocate leaves it
    // unchanged.
    picture = std::move(out);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    switch (folio::files::ReadWholeFile(path, bytes)) {
        case folio::files::ReadResult::kRead:
            return true;
        case folio::files::ReadResult::kCannotOpen:
            error = "cannot open the file";
            return false;
        case folio::files::ReadResult::kTooLarge:
            error = "file too large";
            return false;
        case folio::files::ReadResult::kNoMemory:
            error = errors::kNoMemory;
            return false;
        // A failed read, and any result not named here, ends at the shared message below.
        case folio::files::ReadResult::kCannotRead:
            break;
    }
    error = "cannot read the file";
    return false;
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    switch (folio::files::WriteWholeFile(path, bytes.data(), bytes.size())) {
        case folio::files::WriteResult::kWritten:
            return true;
        case folio::files::WriteResult::kCannotCreate:
            error = "cannot create the file";
            return false;
        case folio::files::WriteResult::kCannotWrite:
            // A failed write, like any result not named here, ends at the shared message below.
            break;
    }
    error = "cannot write the file (disk full?)";
    return false;
}

}  // namespace imagekit
