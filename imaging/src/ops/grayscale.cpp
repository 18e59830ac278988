// PXMImgGrayScale(handle): a new 8-bit gray picture (the 256-step gray ramp)
// of the same size and resolution. Each pixel becomes the luminance
// (117 blue + 601 green + 306 red) >> 10 of its colour; black-and-white
// pixels become 0 or 255 by their bit. Gray 8-bit pictures are refused.
#include <array>
#include <cstring>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/image_kind.hpp"
#include "frame/last_error.hpp"
#include "frame/row_bands.hpp"
#include "imagekit/pixel_index.hpp"
#include "ops/luminance.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

FolioHandle GrayScale(FolioHandle handle) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    LockedDib source(handle);
    if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    const int width = source.width(), height = source.height(), bitCount = source.bitCount();
    folio::UniqueHandle result(CreateHandleOfKind(width, height, PXM_KIND_GRAY));
    if (!result) return Fail(kC1003CreateHandleFail, FolioHandle{});
    if (bitCount == 8 && IsGrayTable(source.table(), 256)) return Fail(kC1014AlreadyGray, FolioHandle{});
    LockedDib target(result.get());
    CopyResolution(source, target);

    // Gray value of every palette index: 0 and 255 for 1 bit (the bit
    // decides, not the table), else the luminance of the table entry.
    std::array<uint8_t, 256> grayOfIndex{};
    if (bitCount == 1) {
        grayOfIndex[1] = 255;
    } else if (bitCount != 24) {
        const folio::dib::RgbQuad* table = source.table();
        for (uint32_t i = 0; i < source.tableEntries(); ++i)
            grayOfIndex[i] = Luminance(table[i].blue, table[i].green, table[i].red);
    }
    ForRowBands(height, uint64_t(width) * uint64_t(height), [&](int64_t first, int64_t last) {
        for (int r = int(first); r < int(last); ++r) {
            const unsigned char* in = source.row(r);
            unsigned char* out = target.row(r);
            if (bitCount == 24) {
                for (int x = 0; x < width; ++x, in += 3) out[x] = Luminance(in[0], in[1], in[2]);
            } else if (bitCount == 8) {
                for (int x = 0; x < width; ++x) out[x] = grayOfIndex[in[x]];
            } else if (bitCount == 4) {
                for (int x = 0; x < width; ++x) out[x] = grayOfIndex[imagekit::IndexAt<4>(in, size_t(x))];
            } else {
                for (int x = 0; x < width; ++x) out[x] = grayOfIndex[imagekit::IndexAt<1>(in, size_t(x))];
            }
        }
    });
    return result.release();
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgGrayScale(FolioHandle handle) {
    return RunCall(FolioHandle{}, [&] { return GrayScale(handle); });
}
