// Pictures through the imaging kit: its DIB-shaped result (palette or 24-bit
// blue, green, red, rows bottom-up) turned into top-down red, green, blue.
#include "imagekit/image.hpp"
#include "imagekit/pixel_index.hpp"
#include "picture_formats.hpp"

namespace picdesk {
namespace {

// Ties each kit code in the table to the kit's own named constant, in table order, so a mismatch
// fails the build instead of decoding with the wrong format.
static_assert(kKitPictureFormats[0].kitFormat == imagekit::kFormatJpeg &&
              kKitPictureFormats[1].kitFormat == imagekit::kFormatBmp &&
              kKitPictureFormats[2].kitFormat == imagekit::kFormatGif &&
              kKitPictureFormats[3].kitFormat == imagekit::kFormatPng &&
              kKitPictureFormats[4].kitFormat == imagekit::kFormatIco &&
              kKitPictureFormats[5].kitFormat == imagekit::kFormatTiff &&
              kKitPictureFormats[6].kitFormat == imagekit::kFormatWmf);

// Linear search of the table; a format not listed there (kUnknown, kEmf) gives kFormatUnknown to
// the kit's decoder.
int KitFormat(PictureFormat format) {
    for (const KitPictureFormat& known : kKitPictureFormats)
        if (known.format == format) return known.kitFormat;
    return imagekit::kFormatUnknown;
}

}  // namespace

bool DecodeWithImagingKit(const std::vector<uint8_t>& bytes, PictureFormat format, Raster& out,
                          std::string& error) {
    imagekit::Image image;
    if (!image.DecodeMemory(bytes, KitFormat(format))) {
        error = image.LastError();
        return false;
    }
    const imagekit::Picture& p = image.picture();
    // Checked before any allocation, with a 64-bit product: 20,000 x 20,000 gives 400,000,000
    // pixels, which is refused, not overflowed.
    if (p.width <= 0 || p.height <= 0 || uint64_t(p.width) * uint64_t(p.height) > kMaxRasterPixels) {
        error = "Picture too large";
        return false;
    }
    const bool paletted = p.bitCount == 1 || p.bitCount == 4 || p.bitCount == 8;
    if (!paletted && p.bitCount != 24) {
        error = "Unsupported picture depth";
        return false;
    }
    // The palette needs an entry for every possible index, 2 to the bit count (16 at 4 bits), so
    // the lookup below stays in range.
    if (paletted && p.palette.size() < (size_t(1) << p.bitCount)) {
        error = "Picture palette is short";
        return false;
    }
    if (p.pixels.size() < p.rowBytes() * size_t(p.height)) {
        error = "Picture data is short";
        return false;
    }
    // Any earlier contents and channel count are dropped; the result always has 3 channels.
    out = Raster{};
    out.width = p.width;
    out.height = p.height;
    out.channels = 3;
    out.pixels.resize(out.rowBytes() * size_t(out.height));
    for (int y = 0; y < p.height; ++y) {
        // The kit's rows run bottom-up, so target row y reads row height - 1 - y: with height 4,
        // row 0 reads row 3.
        const uint8_t* in = p.row(p.height - 1 - y);
        uint8_t* o = out.row(y);
        for (int x = 0; x < p.width; ++x, o += 3) {
            if (p.bitCount == 24) {
                // 24-bit pixels are stored blue, green, red, so the bytes are taken in reverse.
                o[0] = in[x * 3 + 2];
                o[1] = in[x * 3 + 1];
                o[2] = in[x * 3];
                continue;
            }
            const unsigned index = imagekit::IndexAt(in, size_t(x), p.bitCount);
            const folio::dib::RgbQuad& c = p.palette[index];
            o[0] = c.red;
            o[1] = c.green;
            o[2] = c.blue;
        }
    }
    return true;
}

}  // namespace picdesk
