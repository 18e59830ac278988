// Resolution units: DIB headers hold pixels per metre, files and PXMImgInfo
// dots per inch. The rule itself is the common layer's (folio/dib.hpp).
#pragma once

#include <cstdint>

#include "folio/dib.hpp"

namespace pixmill {

// floor(dpi × 10000 / 254 + 0.5): 200 dpi → 7874; clamped to the field's range.
inline int32_t DpiToPelsPerMeter(int32_t dpi) { return folio::dib::DpiToPelsPerMeter(dpi); }

// truncate(ppm × 254 / 10000 + 0.5): 7874 → 200.
inline int32_t PelsPerMeterToDpi(int32_t ppm) { return folio::dib::PelsPerMeterToDpi(ppm); }

}  // namespace pixmill
