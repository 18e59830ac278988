/*
 * Picks, among formats whose signature starts with two given bytes, the first this loader accepts,
 * and tells whether they may start a TIFF or JPEG scanner file.
 */
#include "imagekit/load_formats.hpp"

#include <algorithm>
#include <iterator>

#include "imagekit/image.hpp"

namespace imagekit {
namespace {

// The formats these functions accept.
constexpr int kLoadFormats[] = {kFormatBmp, kFormatGif,  kFormatJpeg, kFormatPng,
                                kFormatIco, kFormatTiff, kFormatPcx};

}  // namespace

// Order follows FormatsOfTypeWord, so its first accepted format wins.
int LoadFormatOfTypeWord(uint8_t first, uint8_t second) {
    for (Format format : FormatsOfTypeWord(first, second))
        if (std::find(std::begin(kLoadFormats), std::end(kLoadFormats), format) != std::end(kLoadFormats))
            return format;
    return kFormatUnknown;
}

bool MayBeScannerFile(uint8_t first, uint8_t second) {
    const int format = LoadFormatOfTypeWord(first, second);
    return format == kFormatTiff || format == kFormatJpeg;
}

}  // namespace imagekit
