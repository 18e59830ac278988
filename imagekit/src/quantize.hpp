// Colour reduction of a 24-bit picture to at most 256 colours, for formats
// that hold palette pictures only (GIF).
#pragma once

#include <string>

#include "imagekit/image.hpp"

namespace imagekit {

// Turns a 24-bit picture into an 8-bit palette picture. A picture with at most
// 256 distinct colours keeps them exactly; otherwise the palette comes from a
// median cut of a 5-bit-per-channel histogram, each pixel taking its nearest
// entry, with Floyd–Steinberg error diffusion when `dither` is set.
bool QuantizeTo8Bit(const Picture& source, bool dither, Picture& out, std::string& error);

}  // namespace imagekit
