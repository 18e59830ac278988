// Splitting an operation's rows over the processor's cores.
//
// An operation whose output rows do not depend on each other hands its row
// loop to ForRowBands: a picture of at least RowBandsThreshold() pixels is
// cut into one band of consecutive rows per core the process may use (at most
// kMaxBands), each band runs on its own thread (the calling thread takes the
// first) and the call returns when all are done. Smaller pictures run as one band on the
// calling thread. The output is the same byte for byte either way: every band
// writes only its own rows and reads only what the single-band loop reads.
// An exception in a band is passed on to the caller once every band is done.
#pragma once

#include <cstdint>
#include <functional>

namespace pixmill {

inline constexpr int kMaxBands = 8;

// Pixels from which rows are split: about a quarter of an A4 page at 150 dpi,
// so icons and thumbnails never pay for a thread.
inline constexpr uint64_t kDefaultRowBandsThreshold = 512 * 1024;

// The threshold in force; SetRowBandsThreshold changes it for the whole
// process (0 splits every picture, UINT64_MAX none). Tests compare the two.
uint64_t RowBandsThreshold();
void SetRowBandsThreshold(uint64_t pixels);

// Calls band(begin, end) for consecutive ranges covering 0 .. rows, each
// range a multiple of `grain` rows except the last. `pixels` is the size of
// the work (usually the output picture's pixel count).
void ForRowBands(int64_t rows, uint64_t pixels, const std::function<void(int64_t, int64_t)>& band,
                 int64_t grain = 1);

}  // namespace pixmill
