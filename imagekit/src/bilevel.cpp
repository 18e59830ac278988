#include "imagekit/bilevel.hpp"

namespace imagekit {

bool NormaliseBilevel(std::span<uint8_t> tableAndPixels) {
    if (tableAndPixels.size() < 8) return false;
    const uint8_t* entry = tableAndPixels.data();
    if (entry[0] != 0xFF) return false;
    for (int channel = 0; channel < 3; ++channel)
        if (entry[4 + channel] != uint8_t(~entry[channel])) return false;
    for (uint8_t& byte : tableAndPixels) byte = uint8_t(~byte);
    return true;
}

}  // namespace imagekit
