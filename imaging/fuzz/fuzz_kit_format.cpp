// libFuzzer target of one of the kit formats this library brought (FUZZ_FORMAT:
// TGA 7, metafile 10, J2K 11, PGX 14, PNM 15, Sun raster 16): decode, turn into
// a DIB handle, resample it, encode it again. The pixel cap is lowered so a
// small input cannot ask for gigabytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "folio/handle.hpp"
#include "imagekit/image.hpp"
#include "pixmill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = (imagekit::SetPixelLimit(4'000'000), true);
    (void)limited;
    imagekit::Image image;
    if (!image.DecodeMemory(std::span<const uint8_t>(data, size), FUZZ_FORMAT)) return 0;
    folio::UniqueHandle dib(image.CopyToHandle());
    if (!dib) return 0;
    folio::UniqueHandle small(PXMImgResample(dib.get(), 7, 5, 0));
    imagekit::Image rebuilt;
    if (rebuilt.CreateFromHandle(dib.get())) {
        std::vector<uint8_t> out;
        rebuilt.EncodeMemory(out, FUZZ_FORMAT);
    }
    return 0;
}
