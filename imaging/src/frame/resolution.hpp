// Resolution units: DIB headers hold pixels per metre, files and PXMImgInfo
// dots per inch.
#pragma once

#include <cmath>
#include <cstdint>

namespace pixmill {

// floor(dpi × 10000 / 254 + 0.5): 200 dpi → 7874.
inline int32_t DpiToPelsPerMeter(int32_t dpi) {
    return int32_t(std::floor(double(dpi) * 10000.0 / 254.0 + 0.5));
}

// truncate(ppm × 254 / 10000 + 0.5): 7874 → 200.
inline int32_t PelsPerMeterToDpi(int32_t ppm) { return int32_t(double(ppm) * 254.0 / 10000.0 + 0.5); }

}  // namespace pixmill
