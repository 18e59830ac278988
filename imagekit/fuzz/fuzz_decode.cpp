// libFuzzer target of one decoder (FUZZ_FORMAT): decode, select another
// frame, copy into a DIB handle and encode again. The pixel cap is lowered so
// that a small input cannot ask for gigabytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "folio/handle.hpp"
#include "imagekit/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = (imagekit::SetPixelLimit(4'000'000), true);
    (void)limited;
    std::span<const uint8_t> file(data, size);
    imagekit::Image image;
    if (!image.DecodeMemory(file, FUZZ_FORMAT)) return 0;
    if (image.FrameCount() > 1) {
        imagekit::Image other;
        other.SetFrame(image.FrameCount() - 1);
        other.DecodeMemory(file, FUZZ_FORMAT);
    }
    folio::UniqueHandle dib(image.CopyToHandle());
    imagekit::Image rebuilt;
    if (dib && rebuilt.CreateFromHandle(dib.get())) {
        std::vector<uint8_t> out;
        rebuilt.EncodeMemory(out, FUZZ_FORMAT);
    }
    return 0;
}
