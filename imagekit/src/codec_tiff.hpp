// The TIFF codec in three files: reading (tiff_read.cpp), writing
// (tiff_write.cpp) and the memory stream libtiff works on (tiff_stream.cpp).
// The multi-page encoder is also used by Image::EncodePages.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "imagekit/image.hpp"

namespace imagekit {

struct TiffPage {
    const Picture* picture;
    EncodeSettings settings;
};

// Number of pages (at most 65535); 0 with the error when it is no TIFF file.
int CountTiffPages(std::span<const uint8_t> file, std::string& error);
// Decodes one page into our decoded form.
bool DecodeTiffPage(std::span<const uint8_t> file, int frame, Picture& p, std::string& error);

// Writes every page into one TIFF file image in memory.
bool EncodeTiffPages(std::span<const TiffPage> pages, std::vector<uint8_t>& out, std::string& error);

}  // namespace imagekit
