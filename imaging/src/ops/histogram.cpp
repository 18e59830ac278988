// PXMImgHistogram(handle, red, green, blue): counts, for each channel, how
// many pixels have each value 0..255. Each argument is the address of 256
// 32-bit counts or null; given arrays are zeroed first. Returns 1 or 0.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "folio/dib.hpp"
#include "frame/dib_image.hpp"
#include "frame/last_error.hpp"
#include "imagekit/pixel_index.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

int Histogram(FolioHandle handle, int* red, int* green, int* blue) {
    if (handle == nullptr) return Fail(kC1001NullHandle, 0);
    LockedDib picture(handle);
    if (!picture || !picture.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, 0);
    for (int* counts : {red, green, blue})
        if (counts != nullptr) std::fill(counts, counts + 256, 0);
    const int width = picture.width(), height = picture.height(), bitCount = picture.bitCount();

    // Palette pictures are counted per index first, then per entry colour.
    std::array<int, 256> perIndex{};
    for (int r = 0; r < height; ++r) {
        const unsigned char* in = picture.row(r);
        for (int x = 0; x < width; ++x) {
            switch (bitCount) {
                case 24:
                    if (blue != nullptr) ++blue[in[3 * x]];
                    if (green != nullptr) ++green[in[3 * x + 1]];
                    if (red != nullptr) ++red[in[3 * x + 2]];
                    break;
                case 8:
                    ++perIndex[in[x]];
                    break;
                case 4:
                    ++perIndex[imagekit::IndexAt<4>(in, size_t(x))];
                    break;
                default:
                    ++perIndex[imagekit::IndexAt<1>(in, size_t(x))];
                    break;
            }
        }
    }
    if (bitCount != 24) {
        const folio::dib::RgbQuad* table = picture.table();
        for (uint32_t i = 0; i < 256; ++i) {
            if (perIndex[i] == 0) continue;
            // Indices past the table in use read as black.
            folio::dib::RgbQuad colour = i < picture.tableEntries() ? table[i] : folio::dib::RgbQuad{};
            if (red != nullptr) red[colour.red] += perIndex[i];
            if (green != nullptr) green[colour.green] += perIndex[i];
            if (blue != nullptr) blue[colour.blue] += perIndex[i];
        }
    }
    return 1;
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API int PXMImgHistogram(FolioHandle handle, int* red, int* green, int* blue) {
    return RunCall(0, [&] { return Histogram(handle, red, green, blue); });
}
