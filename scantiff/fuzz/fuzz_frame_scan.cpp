// Runs the signature search and the frame-size scan over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "scanner_tiff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    scanwrap::FindSignature(bytes, size);
    if (auto frame = scanwrap::ScanFrameSize(bytes)) {
        if (frame->width > 65535 || frame->height > 65535) __builtin_trap();
    }
    return 0;
}
