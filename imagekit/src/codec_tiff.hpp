// The TIFF codec's multi-page encoder, used by Image::EncodePages.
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

// Writes every page into one TIFF file image in memory.
bool EncodeTiffPages(std::span<const TiffPage> pages, std::vector<uint8_t>& out, std::string& error);

}  // namespace imagekit
