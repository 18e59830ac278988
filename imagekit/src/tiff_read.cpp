// Reading TIFF pages through libtiff: the page layout, the row converter
// into our decoded form, the bounds a page and its tiles must keep, strips
// and tiles read directly, other layouts through libtiff's RGBA reader.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec_support.hpp"
#include "codec_tiff.hpp"
#include "tiff_stream.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotTiff = "not a TIFF file";
// Most pages CountTiffPages reports, however many directories libtiff finds.
constexpr tdir_t kMaxPages = 65535;

// A TIFF starts with II or MM for its byte order, in an 8-byte header; only these and the size are
// checked before libtiff opens the file.
bool IsTiff(std::span<const uint8_t> file) {
    return file.size() >= 8 && ((file[0] == 'I' && file[1] == 'I') || (file[0] == 'M' && file[1] == 'M'));
}

// Turns a TIFF resolution into whole dots per inch; 0 for values not above 0 (NaN included), above
// a million, or with no inch or centimetre unit. E.g. 118.11 per centimetre gives lround(299.9994)
// = 300.
int ResolutionToDpi(float value, uint16_t unit) {
    if (!(value > 0) || value > 1e6f) return 0;
    if (unit == RESUNIT_INCH) return int(std::lround(value));
    if (unit == RESUNIT_CENTIMETER) return int(std::lround(value * 2.54));
    return 0;
}

// The layout of the current page.
struct Page {
    // Defaults stand for tags the file may omit; ReadPage overwrites them.
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    int alphaSample = -1;  // index of the alpha sample, -1 when none
    bool associatedAlpha = false;
};

// Fills page from the current directory; false only when width or height is missing, as other tags
// take libtiff's defaults.
bool ReadPage(TIFF* tif, Page& page) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &page.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
    // Without a photometric tag, three or more samples are taken as RGB and fewer as gray with
    // black at 0.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric))
        page.photometric = page.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    // Only the first extra sample is looked at; when it is alpha it follows the colour samples, so
    // RGBA with one extra sample gives index 3.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra != nullptr &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        page.alphaSample = page.samplesPerPixel - extraCount;
        page.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

// True when the page's samples can be turned into our form row by row.
bool DirectlyReadable(const Page& page) {
    // Floating-point and signed samples go through the RGBA reader instead.
    if (page.sampleFormat != SAMPLEFORMAT_UINT) return false;
    // Separate planes can be read row by row only when there is one sample per pixel.
    if (page.planar != PLANARCONFIG_CONTIG && page.samplesPerPixel > 1) return false;
    uint16_t bps = page.bitsPerSample, spp = page.samplesPerPixel;
    switch (page.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            // Gray takes one sample of 1 to 16 bits, or two when the second is alpha at 8 or 16
            // bits.
            if (spp == 1) return bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16;
            return spp == 2 && page.alphaSample == 1 && (bps == 8 || bps == 16);
        case PHOTOMETRIC_PALETTE:
            return spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8);
        case PHOTOMETRIC_RGB:
            // RGB takes 8 or 16 bits with three samples, or four or more when sample 3 is alpha;
            // old-style JPEG is left to the RGBA reader.
            return (bps == 8 || bps == 16) && (spp == 3 || (spp >= 4 && page.alphaSample == 3)) &&
                   page.compression != COMPRESSION_OJPEG;
        default:
            return false;
    }
}

// Returns sample number index of a packed row; 16-bit samples are read in host byte order, and
// narrower ones are packed from the high bit down, so with 2 bits, index 3 is the low two bits of
// byte 0.
uint16_t SampleAt(const uint8_t* row, size_t index, int bps) {
    if (bps == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    if (bps == 8) return row[index];
    size_t bit = index * size_t(bps);
    return uint16_t((row[bit / 8] >> (8 - bps - bit % 8)) & ((1 << bps) - 1));
}

// Scales a sample to 0..255: 4-bit 15 gives 255 (times 17), 2-bit 3 gives 255 (times 85), and a
// 1-bit sample gives 0 or 255.
uint8_t To8(uint16_t v, int bps) {
    switch (bps) {
        case 16:
            return Scale16To8(v);
        case 8:
            return uint8_t(v);
        case 4:
            return uint8_t(v * 17);
        case 2:
            return uint8_t(v * 85);
        default:
            return v ? 255 : 0;
    }
}

// Sample with coverage over white; associated alpha is already multiplied in.
uint8_t Compose(uint8_t value, uint8_t alpha, bool associated) {
    // Premultiplied values need only white's share, 255 - alpha, added: value 100 at alpha 128
    // gives 227, capped at 255.
    if (associated) return uint8_t(std::min(255, value + 255 - alpha));
    return OverWhite(value, alpha);
}

// Prepare picks the picture depth and palette for a page, then Convert writes each decoded row
// into the bottom-up picture; Prepare must run first. Only references are held, so page and
// picture must outlive the converter.
class RowConverter {
  public:
    RowConverter(const Page& page, Picture& p) : page_(page), p_(p) {}

    // Sets up the picture; false with an error text.
    bool Prepare(TIFF* tif, std::string& error) {
        const Page& pg = page_;
        int bits = 24;
        // 24 bits unless the page is palette or gray: a DIB has no 2-bit depth, so 2-bit palette
        // pages become 4-bit; single-sample 1 and 4-bit gray keep their depth, and other gray
        // pages (2 or 16-bit, or with alpha) become 8-bit.
        if (pg.photometric == PHOTOMETRIC_PALETTE)
            bits = pg.bitsPerSample == 2 ? 4 : pg.bitsPerSample;
        else if (pg.photometric == PHOTOMETRIC_MINISBLACK || pg.photometric == PHOTOMETRIC_MINISWHITE)
            bits = (pg.samplesPerPixel == 1 && (pg.bitsPerSample == 1 || pg.bitsPerSample == 4))
                       ? pg.bitsPerSample
                       : 8;
        if (!p_.Allocate(int32_t(pg.width), int32_t(pg.height), bits, error)) return false;
        // MINISWHITE means sample 0 is white.
        inverted_ = pg.photometric == PHOTOMETRIC_MINISWHITE;
        if (pg.photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
                return error = "TIFF palette page has no colour map", false;
            // The colour map has 2^bps entries and fits the palette Allocate sized: a 2-bit map's
            // 4 entries go into a 16-entry palette.
            size_t n = size_t(1) << pg.bitsPerSample;
            bool eightBit = true;  // some writers store 8-bit values in the 16-bit map
            for (size_t i = 0; i < n; ++i)
                eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            // Map values come in red, green, blue and go into RgbQuad as blue, green, red.
            for (size_t i = 0; i < n; ++i)
                p_.palette[i] =
                    eightBit ? folio::dib::RgbQuad{uint8_t(blue[i]), uint8_t(green[i]), uint8_t(red[i]), 0}
                             : folio::dib::RgbQuad{Scale16To8(blue[i]), Scale16To8(green[i]),
                                                   Scale16To8(red[i]), 0};
        } else if (bits == 1) {
            // Bilevel pages get a two-entry palette instead of inverted bits: MINISWHITE maps
            // index 0 to white.
            uint8_t first = inverted_ ? 255 : 0;
            p_.palette[0] = folio::dib::RgbQuad{first, first, first, 0};
            p_.palette[1] = folio::dib::RgbQuad{uint8_t(~first), uint8_t(~first), uint8_t(~first), 0};
        } else if (bits != 24) {
            SetGrayRamp(p_);
        }
        return true;
    }

    // Converts the page's row `top` (0 = top) from its packed samples.
    void Convert(const uint8_t* src, uint32_t top) {
        const Page& pg = page_;
        // top 0 is the picture's last row, since rows are stored bottom-up.
        uint8_t* dst = p_.row(int32_t(pg.height - 1 - top));
        int bps = pg.bitsPerSample, spp = pg.samplesPerPixel;
        // Rows whose packed layout already matches the picture are copied whole: 1-bit, 8-bit
        // palette, and 4-bit gray or palette.
        if (p_.bitCount == 1 || (p_.bitCount == 8 && pg.photometric == PHOTOMETRIC_PALETTE) ||
            (p_.bitCount == 4 && bps == 4)) {
            // Bytes of packed samples in the row, rounded up: 10 pixels at 1 bit give 2 bytes.
            size_t bytes = (size_t(pg.width) * size_t(bps) + 7) / 8;
            std::memcpy(dst, src, bytes);
            // 4-bit gray uses a gray ramp rather than a swapped palette, so MINISWHITE values are
            // inverted here; 1-bit pages were handled in the palette.
            if (p_.bitCount == 4 && inverted_)
                for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(~dst[i]);
            return;
        }
        for (uint32_t x = 0; x < pg.width; ++x) {
            if (p_.bitCount == 4) {  // 2-bit palette
                // Each 2-bit index becomes a 4-bit index of the same value.
                SetPixelIndex(dst, int32_t(x), 4, uint8_t(SampleAt(src, x, 2)));
            } else if (p_.bitCount == 8) {  // gray, maybe with alpha
                uint8_t v = To8(SampleAt(src, size_t(x) * spp, bps), bps);
                if (inverted_) v = uint8_t(255 - v);
                // Gray with alpha is shown over white, after any inversion.
                if (pg.alphaSample == 1)
                    v = Compose(v, To8(SampleAt(src, size_t(x) * spp + 1, bps), bps), pg.associatedAlpha);
                dst[x] = v;
            } else {
                uint8_t rgb[3];
                for (int c = 0; c < 3; ++c) rgb[c] = To8(SampleAt(src, size_t(x) * spp + c, bps), bps);
                if (pg.alphaSample == 3) {
                    uint8_t a = To8(SampleAt(src, size_t(x) * spp + 3, bps), bps);
                    for (auto& c : rgb) c = Compose(c, a, pg.associatedAlpha);
                }
                // Picture pixels are stored blue, green, red.
                dst[3 * x] = rgb[2], dst[3 * x + 1] = rgb[1], dst[3 * x + 2] = rgb[0];
            }
        }
    }

  private:
    const Page& page_;
    Picture& p_;
    bool inverted_ = false;
};

// The most bytes one stored byte can expand to under a compression; 0 when
// the compression gives no fixed bound.
uint64_t LargestRatio(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;  // 2 bytes give at most 128
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;  // deflate's largest ratio
        case COMPRESSION_LZW:
            return 4096;  // 9+ bits a code, 4096 bytes at most (8/9 of this, rounded up)
        default:
            return 0;
    }
}

// False when the page's stored strips or tiles (as far as the file holds
// them) cannot expand to the page at its compression's largest ratio, so a
// small file cannot make us allocate a huge picture.
bool FileCanHoldPage(TIFF* tif, const Page& page, uint64_t fileSize) {
    // Chunks are tiles or strips; their byte counts come from the directory.
    uint32_t chunks = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t stored = 0;
    // Each count is capped at the file size and the sum stops once it reaches it, so inflated
    // counts cannot claim more bytes than the file has.
    for (uint32_t i = 0; i < chunks && stored < fileSize; ++i) {
        int failed = 0;
        uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &failed);
        // A count that cannot be read adds nothing.
        if (!failed) stored += std::min(count, fileSize);
    }
    stored = std::min(stored, fileSize);
    uint64_t pixels = uint64_t(page.width) * page.height;
    // Uncompressed page size with rows padded to whole bytes: a 100 by 100 8-bit gray page is
    // 10000 bytes, needing 10000 stored bytes when uncompressed.
    uint64_t rawBytes =
        (uint64_t(page.width) * page.bitsPerSample * page.samplesPerPixel + 7) / 8 * page.height;
    switch (page.compression) {
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            // At least one Huffman bit per 8 by 8 block of 64 pixels.
            return pixels <= stored * 8 * 64;  // a Huffman bit per block at least
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return page.height <= stored * 8;  // a bit per row at least
        case COMPRESSION_LZW:
            // Each code takes at least 9 bits: 1000 stored bytes give 888 codes, at most 3637248
            // bytes.
            return rawBytes <= stored * 8 / 9 * 4096;
        default: {
            const uint64_t ratio = LargestRatio(page.compression);
            // A compression with no known ratio always passes.
            return ratio == 0 || rawBytes <= stored * ratio;
        }
    }
}

// A tile may be larger than the page (one 256 x 256 tile for a small
// picture), but then it must be one the page's grid of 16 could need, or one
// the file can hold at its compression's largest ratio: a tile length of a
// billion rows in a 2 KB file is a damaged file, not a buffer to allocate.
// Strips need no such test: their buffers are bounded by the page.
bool TilesFitPageOrFile(TIFF* tif, const Page& page, uint64_t fileSize) {
    // Strip pages pass at once.
    if (!TIFFIsTiled(tif)) return true;
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    auto roundUp16 = [](uint64_t v) { return (v + 15) / 16 * 16; };
    // Tiles up to the page rounded up to 16 pass: a 100 by 100 page allows tiles up to 112 by 112.
    if (tileWidth <= roundUp16(page.width) && tileHeight <= roundUp16(page.height)) return true;
    const uint64_t ratio = LargestRatio(page.compression);
    // A larger tile must fit the file at its compression's largest ratio, or 1032 when there is
    // none: an uncompressed 256 by 256 8-bit gray tile of 65536 bytes needs a 65536-byte file.
    return TIFFTileSize64(tif) <= fileSize * (ratio != 0 ? ratio : 1032);
}

// Decodes the page through RowConverter, one row of tiles or one strip at a time, handing every
// page row to Convert from top to bottom.
bool ReadDirect(TIFF* tif, const Page& page, Picture& p, MemoryStream& stream, std::string& error) {
    RowConverter converter(page, p);
    if (!converter.Prepare(tif, error)) return false;
    // Bytes of one whole page row in packed form, the stride of the band and strip buffers.
    uint64_t scanline = TIFFScanlineSize64(tif);
    if (scanline == 0) return error = TiffErrorText(stream, "damaged TIFF file"), false;
    try {
        if (TIFFIsTiled(tif)) {
            uint32_t tileWidth = 0, tileHeight = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
            uint64_t tileSize = TIFFTileSize64(tif), tileRow = TIFFTileRowSize64(tif);
            // The tile's rows must fit its buffer: tileHeight times tileRow may not exceed
            // tileSize.
            if (tileWidth == 0 || tileHeight == 0 || tileSize == 0 || tileRow == 0 ||
                tileHeight > tileSize / tileRow)
                return error = TiffErrorText(stream, "damaged TIFF file"), false;
            // The band holds the rows of one row of tiles that lie on the page.
            std::vector<uint8_t> tile(tileSize), band(size_t(scanline) * std::min(tileHeight, page.height));
            // Bits per pixel give each tile column's byte offset within a band row.
            uint64_t bitsPerPixel = uint64_t(page.bitsPerSample) * page.samplesPerPixel;
            for (uint32_t y = 0; y < page.height; y += tileHeight) {
                // The last row of tiles may reach past the page; only its rows on the page are
                // kept.
                uint32_t rows = std::min(tileHeight, page.height - y);
                for (uint32_t x = 0; x < page.width; x += tileWidth) {
                    if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0)
                        return error = TiffErrorText(stream, "damaged TIFF file"), false;
                    uint64_t start = uint64_t(x) * bitsPerPixel / 8;
                    // A tile reaching past the right edge is copied only up to the end of the
                    // scanline: width 300 with 256-wide 8-bit tiles copies 44 bytes from the
                    // second tile.
                    size_t n = size_t(std::min<uint64_t>(tileRow, scanline - start));
                    for (uint32_t r = 0; r < rows; ++r)
                        std::memcpy(band.data() + r * scanline + start, tile.data() + r * tileRow, n);
                }
                for (uint32_t r = 0; r < rows; ++r) converter.Convert(band.data() + r * scanline, y + r);
            }
        } else {
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            // rowsPerStrip is clamped between 1 and the page height, so 0 or an oversized value
            // cannot size the strip buffer.
            rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, page.height);
            std::vector<uint8_t> strip(size_t(scanline) * rowsPerStrip);
            for (uint32_t y = 0; y < page.height; y += rowsPerStrip) {
                uint32_t rows = std::min(rowsPerStrip, page.height - y);
                // Fewer decoded bytes than the strip's rows need count as a truncated file.
                tmsize_t want = tmsize_t(scanline * rows);
                // TIFFComputeStrip gives the strip holding row y of plane 0.
                if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), want) < want)
                    return error = TiffErrorText(stream, errors::kTruncated), false;
                for (uint32_t r = 0; r < rows; ++r) converter.Convert(strip.data() + r * scanline, y + r);
            }
        }
    } catch (const std::bad_alloc&) {
        return error = errors::kNoMemory, false;
    }
    return true;
}

// Reads any layout ReadDirect does not take through libtiff's RGBA reader, always into a 24-bit
// picture shown over white.
bool ReadThroughRgba(TIFF* tif, const Page& page, Picture& p, MemoryStream& stream, std::string& error) {
    char message[1024] = "";
    // TIFFRGBAImageOK writes its reason into message when it refuses the page.
    if (!TIFFRGBAImageOK(tif, message))
        return error = std::string("unsupported TIFF layout: ") + message, false;
    if (!p.Allocate(int32_t(page.width), int32_t(page.height), 24, error)) return false;
    std::vector<uint32_t> raster;
    try {
        // One 32-bit RGBA value per pixel, beside the picture; the pixel limit bounds both.
        raster.resize(size_t(page.width) * page.height);
    } catch (const std::bad_alloc&) {
        return error = errors::kNoMemory, false;
    }
    // Bottom-left orientation delivers rows bottom-up, the order of picture rows, so raster row y
    // maps to picture row y.
    if (!TIFFReadRGBAImageOriented(tif, page.width, page.height, raster.data(), ORIENTATION_BOTLEFT, 0))
        return error = TiffErrorText(stream, "damaged TIFF file"), false;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint32_t* src = raster.data() + size_t(y) * page.width;
        uint8_t* dst = p.row(y);
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t v = src[x];
            uint8_t a = uint8_t(TIFFGetA(v));
            // libtiff hands out associated (premultiplied) values.
            dst[3 * x] = Compose(uint8_t(TIFFGetB(v)), a, true);
            dst[3 * x + 1] = Compose(uint8_t(TIFFGetG(v)), a, true);
            dst[3 * x + 2] = Compose(uint8_t(TIFFGetR(v)), a, true);
        }
    }
    return true;
}

}  // namespace

// Counts the file's directories as pages, capped at kMaxPages; 0 with an error text when the file
// is not a TIFF or holds no page.
int CountTiffPages(std::span<const uint8_t> file, std::string& error) {
    if (!IsTiff(file)) return error = kNotTiff, 0;
    MemoryStream stream;
    stream.input = file;
    // "rm" opens for reading with memory mapping off; libtiff reads the bytes through stream,
    // which holds the file span.
    TiffPtr tif = OpenStream(stream, "rm");
    if (!tif) return error = TiffErrorText(stream, kNotTiff), 0;
    tdir_t pages = TIFFNumberOfDirectories(tif.get());
    if (pages == 0) return error = TiffErrorText(stream, "TIFF file holds no page"), 0;
    return int(std::min(pages, kMaxPages));
}

// Decodes page number frame into p. Every size check runs before any pixel buffer is allocated;
// then the page is read directly or through the RGBA reader, and its resolution is set last.
bool DecodeTiffPage(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) {
    if (!IsTiff(file)) return error = kNotTiff, false;
    MemoryStream stream;
    stream.input = file;
    TiffPtr tif = OpenStream(stream, "rm");
    if (!tif) return error = TiffErrorText(stream, kNotTiff), false;
    // Pages are counted from 0; a number past the last directory fails in TIFFSetDirectory.
    if (frame < 0 || !TIFFSetDirectory(tif.get(), tdir_t(frame))) return error = errors::kNoFrame, false;
    Page page;
    if (!ReadPage(tif.get(), page)) return error = TiffErrorText(stream, "damaged TIFF file"), false;
    if (page.width == 0 || page.height == 0) return error = errors::kNoPixels, false;
    // Allocate takes signed 32-bit sizes, so larger ones are refused along with pages over the
    // pixel limit.
    if (page.width > INT32_MAX || page.height > INT32_MAX ||
        uint64_t(page.width) * page.height > PixelLimit())
        return error = errors::kTooLarge, false;
    // A page far larger than its stored data could decode to is refused as truncated before
    // allocation.
    if (!FileCanHoldPage(tif.get(), page, file.size())) return error = errors::kTruncated, false;
    if (!TilesFitPageOrFile(tif.get(), page, file.size()))
        return error = TiffErrorText(stream, "damaged TIFF file"), false;
    bool ok = DirectlyReadable(page) ? ReadDirect(tif.get(), page, p, stream, error)
                                     : ReadThroughRgba(tif.get(), page, p, stream, error);
    if (!ok) return false;
    float xRes = 0, yRes = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // Only resolution tags that are present set dpi; both axes share the one unit tag.
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xRes)) p.xDpi = ResolutionToDpi(xRes, unit);
    if (TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yRes)) p.yDpi = ResolutionToDpi(yRes, unit);
    return true;
}

}  // namespace imagekit
