// Smooth shrinking of a decoded page for display: every target pixel is the
// average of the source area it covers (exact coverage, fractional edges),
// one row of the source at a time, so no second full-size copy is made.
#pragma once

#include <QImage>
#include <QSize>

namespace folio::view {

// The picture (24-bit BGR, 8-bit indexed or 1-bit) shrunk to `target`
// (neither side larger than the source's) as a 32-bit RGB image; other
// formats and enlargements go through Qt's smooth scaling.
QImage ShrinkSmoothly(const QImage& source, QSize target);

}  // namespace folio::view
