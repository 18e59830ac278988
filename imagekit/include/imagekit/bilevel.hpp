// Bilevel normalisation of a decoded 1-bit picture, shared by the image
// libraries: a picture whose palette starts with white is turned round so that
// index 0 is black, without changing how it looks.
#pragma once

#include <cstdint>
#include <span>

namespace imagekit {

// `tableAndPixels` starts at a 1-bit DIB's colour table (two 4-byte entries
// blue, green, red, reserved) and runs to the end of its pixel rows. When the
// blue byte of entry 0 is 0xFF and the two entries are each other's inverse
// (white and black, or any other pair whose colour bytes are complements),
// every byte of it is inverted, reserved bytes included: each pixel then
// points at the entry that holds its old colour. Any other 1-bit picture is
// left as decoded, since inverting it would change its colours. True when
// the bytes were inverted.
bool NormaliseBilevel(std::span<uint8_t> tableAndPixels);

struct Picture;
// The same for a decoded picture: a 1-bit picture's two palette entries and
// its rows. Any other picture is left alone (false).
bool NormaliseBilevel(Picture& picture);

}  // namespace imagekit
