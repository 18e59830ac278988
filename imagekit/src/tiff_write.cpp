// Writing TIFF pages through libtiff: the compression chosen by the encode
// option, bilevel pages in their palette's sense, gray and palette pages, and
// several pages into one file image.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "codec_support.hpp"
#include "codec_tiff.hpp"
#include "tiff_stream.hpp"

namespace imagekit {
namespace {

// Option 0 means the compression is chosen by bit depth in WritePage. Any other value must be one
// of the libtiff compression tags listed here.
bool ValidCompression(uint32_t option) {
    switch (option) {
        case 0:
        case COMPRESSION_NONE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_LZW:
        case COMPRESSION_JPEG:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_PACKBITS:
            return true;
        default:
            return false;
    }
}

// Compares palette entries 0 and 1 only, so the palette needs at least two entries. It is true
// only for exact black and white in the requested order.
bool IsBlackWhite(const Picture& p, bool whiteFirst) {
    auto level = [](const folio::dib::RgbQuad& q, uint8_t v) {
        return q.red == v && q.green == v && q.blue == v;
    };
    return whiteFirst ? level(p.palette[0], 255) && level(p.palette[1], 0)
                      : level(p.palette[0], 0) && level(p.palette[1], 255);
}

// Sets the tags of the current directory, writes the rows top-down, then closes the directory so
// the next call starts a new page. On failure it stores a text in error and returns false.
bool WritePage(TIFF* tif, const Picture& p, const EncodeSettings& settings, int pageIndex, int pageCount,
               MemoryStream& stream, std::string& error) {
    if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
        return error = errors::kBadDepth, false;
    uint32_t option = settings.encodeOption;
    if (!ValidCompression(option))
        return error = "unknown TIFF compression option " + std::to_string(option), false;
    // With option 0, a 1-bit page gets CCITT G4 and every other depth gets LZW. For example, an
    // 8-bit page becomes LZW.
    uint16_t compression = uint16_t(option != 0       ? option
                                    : p.bitCount == 1 ? COMPRESSION_CCITTFAX4
                                                      : COMPRESSION_LZW);
    // Gray applies only to 4- and 8-bit pages whose palette HasGrayRamp accepts.
    bool gray = p.bitCount != 24 && p.bitCount != 1 && HasGrayRamp(p);
    if ((compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4) && p.bitCount != 1)
        return error = "CCITT compression needs a 1-bit picture", false;
    // An 8-bit palette page that is not gray is rejected here rather than written as JPEG.
    if (compression == COMPRESSION_JPEG && !(p.bitCount == 24 || (p.bitCount == 8 && gray)))
        return error = "JPEG compression needs a 24-bit or 8-bit gray picture", false;

    // 24-bit pages are RGB. A 1-bit page with black first is min-is-black and one with white first
    // is min-is-white. Gray pages are min-is-black, and everything else keeps the palette.
    uint16_t photometric = PHOTOMETRIC_PALETTE;
    if (p.bitCount == 24)
        photometric = PHOTOMETRIC_RGB;
    else if (p.bitCount == 1 && IsBlackWhite(p, false))
        photometric = PHOTOMETRIC_MINISBLACK;
    else if (p.bitCount == 1 && IsBlackWhite(p, true))
        photometric = PHOTOMETRIC_MINISWHITE;
    else if (gray)
        photometric = PHOTOMETRIC_MINISBLACK;
    if (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4) {
        // A 1-bit page with other colours keeps its indexes but loses its colours.
        if (photometric == PHOTOMETRIC_PALETTE) photometric = PHOTOMETRIC_MINISBLACK;  // fax has no colours
    }

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bitCount == 24 ? 8 : p.bitCount));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.bitCount == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Page tags are written only for multi-page files; the page index is zero-based.
    if (pageCount > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    }
    // A 24-bit JPEG page is stored as YCbCr while RGB scanlines are supplied through
    // JPEGCOLORMODE_RGB. Quality is clamped to 1..100, so 0 becomes 1 and 150 becomes 100.
    if (compression == COMPRESSION_JPEG && p.bitCount == 24) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp<int>(settings.jpegQuality, 1, 100));
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        if (compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp<int>(settings.jpegQuality, 1, 100));
    }
    std::vector<uint16_t> map;
    if (photometric == PHOTOMETRIC_PALETTE) {
        size_t n = p.palette.size();
        map.resize(3 * n);
        for (size_t i = 0; i < n; ++i) {
            // Scales 8-bit channels to libtiff's 16-bit colormap range: 255 × 257 = 65535 and 128
            // × 257 = 32896.
            map[i] = uint16_t(p.palette[i].red * 257);
            map[n + i] = uint16_t(p.palette[i].green * 257);
            map[2 * n + i] = uint16_t(p.palette[i].blue * 257);
        }
        // Passes three pointers into one vector, holding red at 0..n-1, green at n..2n-1 and blue
        // at 2n..3n-1.
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // Resolution is written only when both values are positive; otherwise no resolution tags
    // appear.
    if (p.xDpi > 0 && p.yDpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(p.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(p.yDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Fax pages go out as one strip holding the whole height. The others use libtiff's default
    // strip size.
    uint32_t rowsPerStrip = compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3
                                ? uint32_t(p.height)
                                : TIFFDefaultStripSize(tif, 0);
    if (compression == COMPRESSION_JPEG)
        rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip - rowsPerStrip % 16);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // CCITT and gray/palette rows are the picture's own bytes; a black/white
    // picture written min-is-black keeps them too (index 0 = black = 0).
    std::vector<uint8_t> line(p.rowBytes());
    for (int32_t top = 0; top < p.height; ++top) {
        // The picture's rows are stored bottom-up. For a height of 100, top 0 reads row 99.
        const uint8_t* row = p.row(p.height - 1 - top);
        if (p.bitCount == 24) {
            for (int32_t x = 0; x < p.width; ++x) {
                // Reverses each pixel's three bytes, so the picture's last byte becomes the file's
                // first sample.
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            }
        } else {
            std::memcpy(line.data(), row, line.size());
        }
        // Scanlines go in increasing row order. The failure text carries libtiff's message from
        // the stream.
        if (TIFFWriteScanline(tif, line.data(), uint32_t(top), 0) < 0)
            return error = "cannot write the TIFF file: " + stream.message, false;
    }
    // Finishes this page's directory so that the next WritePage call starts a fresh one.
    if (!TIFFWriteDirectory(tif)) return error = "cannot write the TIFF file: " + stream.message, false;
    return true;
}

}  // namespace

// Clears out and writes every page into one TIFF. It stops at the first page that fails, and that
// page's error stays in error.
bool EncodeTiffPages(std::span<const TiffPage> pages, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    MemoryStream stream;
    stream.output = &out;
    {
        TiffPtr tif = OpenStream(stream, "w");
        // An open failure has no libtiff text to add beyond the fixed message.
        if (!tif) return error = "cannot write the TIFF file", false;
        for (size_t i = 0; i < pages.size(); ++i)
            if (!WritePage(tif.get(), *pages[i].picture, pages[i].settings, int(i), int(pages.size()), stream,
                           error))
                return false;
    }  // closing flushes the last directory
    // Catches errors reported while closing, which the scope's TIFFClose cannot return.
    if (!stream.message.empty()) return error = "cannot write the TIFF file: " + stream.message, false;
    return true;
}

}  // namespace imagekit
