/*
 * Reads a page file whole and decodes its bytes through the imaging kit into a top-down QImage.
 * DecodePageFile reads the file, then DecodePageBytes takes the scanner TIFF route or the load
 * format named by the first two bytes, normalises bilevel pictures and converts them with
 * ToQImage. ToQImage flips the kit's bottom-up rows in place and hands the pixel buffer to the
 * QImage. The resolution is copied over as dots per metre, and every failure returns a null image
 * with `error` set.
 */
#include "page_decoder.hpp"

#include <cstring>
#include <memory>
#include <vector>

#include "folio/dib.hpp"
#include "folio/files.hpp"
#include "folio/paths.hpp"
#include "imagekit/bilevel.hpp"
#include "imagekit/image.hpp"
#include "imagekit/load_formats.hpp"
#include "scanwrap.h"

namespace folio::view {

namespace {

// The texts put in `error` for bytes of no known type and for a file that cannot be read.
constexpr const char* kUnknownType = "unknown file type";
constexpr const char* kFileOpenError = "file open error!";

// Palette entries become opaque RGB values, in palette order, so pixel indexes keep their meaning.
QList<QRgb> ColourTable(const imagekit::Picture& picture) {
    QList<QRgb> table;
    for (const folio::dib::RgbQuad& entry : picture.palette)
        table.push_back(qRgb(entry.red, entry.green, entry.blue));
    return table;
}

// A 4-bit picture as a top-down 8-bit indexed QImage.
QImage FourBitImage(const imagekit::Picture& picture) {
    const int w = picture.width, h = picture.height;
    QImage image(w, h, QImage::Format_Indexed8);
    // A null image here means the allocation failed; DecodePageBytes then reports the page as too
    // large for memory.
    if (image.isNull()) return {};
    image.setColorTable(ColourTable(picture));
    for (int y = 0; y < h; ++y) {
        // Kit rows are bottom-up, so target row y reads source row h - 1 - y; with h = 100, row 0
        // reads row 99.
        const uint8_t* source = picture.row(h - 1 - y);
        uint8_t* target = image.scanLine(y);
        // Two pixels per byte, high nibble first: x = 5 reads the low nibble of byte 2.
        for (int x = 0; x < w; ++x) target[x] = (x & 1) ? (source[x / 2] & 0x0F) : (source[x / 2] >> 4);
    }
    return image;
}

// The picture as a top-down QImage. 1-, 8- and 24-bit rows have the layout
// of QImage's Mono, Indexed8 and BGR888 lines: the rows are put top-down in
// place and the QImage takes over the picture's pixels, so a page is never
// held twice. 4-bit pictures become 8-bit indexes.
QImage ToQImage(imagekit::Picture& picture) {
    const int w = picture.width, h = picture.height;
    QImage::Format format = QImage::Format_Invalid;
    // Only 1, 4, 8 and 24 bits are converted; any other bit count gives a null image.
    switch (picture.bitCount) {
        case 24:
            format = QImage::Format_BGR888;
            break;
        case 8:
            format = QImage::Format_Indexed8;
            break;
        case 1:
            format = QImage::Format_Mono;
            break;
        case 4:
            return FourBitImage(picture);
        default:
            return {};
    }
    const size_t rowBytes = picture.rowBytes();
    std::vector<uint8_t> line(rowBytes);
    // Rows are swapped pairwise from both ends to make the picture top-down in place; with h = 5
    // rows 0 and 4 and rows 1 and 3 swap, and row 2 stays.
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = picture.row(top);
        uint8_t* b = picture.row(bottom);
        std::memcpy(line.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, line.data(), rowBytes);
    }
    // The QImage frees the pixels with its last copy.
    auto pixels = std::make_unique<std::vector<uint8_t>>(std::move(picture.pixels));
    QImage image(
        pixels->data(), w, h, qsizetype(rowBytes), format,
        [](void* owned) { delete static_cast<std::vector<uint8_t>*>(owned); }, pixels.get());
    if (image.isNull()) return {};
    // Ownership passes to the image only once it was built; before that the unique_ptr still frees
    // the vector on the null return.
    pixels.release();
    // 24-bit rows carry colour directly; 1- and 8-bit rows need the picture's palette to mean
    // anything, the Mono picture's black and white included.
    if (picture.bitCount != 24) image.setColorTable(ColourTable(picture));
    return image;
}

}  // namespace

QImage DecodePageBytes(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    // The type word is two bytes, so fewer cannot name a format.
    if (bytes.size() < 2) {
        error = kUnknownType;
        return {};
    }
    imagekit::Image image;
    // The scanner route needs the path, because IsScanwrap and the conversion work on the file by
    // name, not on the bytes.
    if (imagekit::MayBeScannerFile(bytes[0], bytes[1]) && !path.empty() && IsScanwrap(path.c_str())) {
        // The JPEG data of a scanner TIFF, through a temporary file of our own.
        folio::paths::TempFile temporary(
            folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "folioview-", ".jpg")
                .value_or(""));
        // The conversion runs only when a temporary file could be made.
        if (!temporary.path().empty()) ConvertTifftoJpeg(path.c_str(), temporary.path().c_str());
        if (!image.Decode(temporary.path(), imagekit::kFormatJpeg)) {
            error = image.LastError();
            return {};
        }
    } else {
        // The first two bytes choose the kit's load format.
        const int format = imagekit::LoadFormatOfTypeWord(bytes[0], bytes[1]);
        if (format == imagekit::kFormatUnknown) {
            error = kUnknownType;
            return {};
        }
        if (!image.DecodeMemory(bytes, format)) {
            error = image.LastError();
            return {};
        }
    }
    imagekit::Picture& picture = image.picture();
    imagekit::NormaliseBilevel(picture);
    QImage result = ToQImage(picture);
    if (result.isNull()) {
        error = "not enough memory for the image";
        return result;
    }
    // Only positive resolutions are copied; otherwise the QImage keeps its default.
    if (picture.xDpi > 0) result.setDotsPerMeterX(folio::dib::DpiToPelsPerMeter(picture.xDpi));
    if (picture.yDpi > 0) result.setDotsPerMeterY(folio::dib::DpiToPelsPerMeter(picture.yDpi));
    return result;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    // Anything other than a complete read, such as a file over kMaxPageFileBytes, counts as
    // failure.
    return folio::files::ReadWholeFile(path, bytes, kMaxPageFileBytes) == folio::files::ReadResult::kRead;
}

QImage DecodePageFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = kFileOpenError;
        return {};
    }
    return DecodePageBytes(path, bytes, error);
}

}  // namespace folio::view
