// Luminance of a colour as the gray conversion, binarization and marking
// weigh it: (117 blue + 601 green + 306 red) >> 10, an integer 0..255.
#pragma once

#include <cstdint>

namespace pixmill {

constexpr uint8_t Luminance(unsigned blue, unsigned green, unsigned red) {
    return uint8_t((117 * blue + 601 * green + 306 * red) >> 10);
}

}  // namespace pixmill
