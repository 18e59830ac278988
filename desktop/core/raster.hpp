// A plain picture in memory: rows top-down, one byte per channel, 1 (gray)
// or 3 (red, green, blue) channels, rows packed without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace picdesk {

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;

    size_t rowBytes() const { return size_t(width) * size_t(channels); }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * rowBytes(); }
};

// Sizes `bytes` to `size` for new contents, which the caller writes whole
// (what the bytes hold before that is unspecified). Storage that is large
// enough is kept: a buffer reused from picture to picture is not faulted in
// again. New storage drops the old contents instead of copying them, leaves
// room for a slightly larger picture after this one, and is backed with huge
// pages where the system offers them: first use of a fresh page is much of a
// picture's cost otherwise, twice so when two pictures are worked on at once.
void ResizeHugeBacked(std::vector<uint8_t>& bytes, size_t size);

// The largest picture any step decodes or makes, in pixels.
inline constexpr uint64_t kMaxRasterPixels = 120'000'000;

// How the stretch makes its sums: with the processor's vector instructions
// where it has them, or with the plain loops only (the same bytes; for tests
// that hold the two against each other).
enum class StretchKernels { kFastest, kPlain };

// Draws `source` stretched onto a new width × height picture of the same
// channels. Shrinking averages the covered area of every target pixel
// (box filter over exact coverage); enlarging interpolates linearly.
// Both sides must be at least 1.
Raster Stretch(const Raster& source, int width, int height,
               StretchKernels kernels = StretchKernels::kFastest);

// Draws `source` stretched (as Stretch does) one target row at a time, so a
// consumer that takes rows as they come (the JPEG encoder) needs no whole
// stretched picture. `source` must outlive the stretcher.
class Stretcher {
  public:
    Stretcher(const Raster& source, int width, int height, StretchKernels kernels = StretchKernels::kFastest);
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Target row `y` (width x the source's channels bytes) into `out`. Rows
    // may come in any order; top to bottom, each source row is read once.
    void Row(int y, uint8_t* out);

  private:
    struct State;
    int width_;
    int height_;
    std::unique_ptr<State> state_;
};

}  // namespace picdesk
