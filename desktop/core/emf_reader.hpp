// Our EMF (enhanced metafile) player: plays the common records onto a
// QImage on a white ground. Records it cannot draw are skipped; a damaged or
// hostile file gives a failure or a partial picture, never a crash.
//
// Drawn: polygons, polylines and Béziers (32- and 16-bit), poly-polygons,
// lines, rectangles, rounded rectangles, ellipses, arcs, chords and pies,
// paths (begin, end, fill, stroke), device-independent bitmaps
// (BitBlt, StretchBlt, StretchDIBits, SetDIBitsToDevice) and text
// (ExtTextOutW/A), with pens, brushes and fonts, save and restore of the
// state, map modes, window and viewport, and the world transform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.hpp"

class QImage;

namespace picdesk {

// The largest picture a metafile is played onto; larger frames are scaled down.
inline constexpr int64_t kMaxEmfPixels = 16'000'000;
inline constexpr int kMaxEmfSide = 16'000;

// True when the file starts as an EMF file does (or, unreadable, is named .emf).
bool LooksLikeEmf(const std::string& path);

// Plays the metafile onto `out` (RGB32, white ground). False with a reason
// when the file is no EMF or its header is unusable.
bool RenderEmf(const std::vector<uint8_t>& file, QImage& out, std::string& error);

// The same, as red, green, blue.
bool RenderEmfToRaster(const std::vector<uint8_t>& file, Raster& out, std::string& error);

}  // namespace picdesk
