// The in-memory file image that libtiff reads from and writes to, and the
// one way the TIFF reader and writer open it.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace imagekit {

struct MemoryStream {
    std::span<const uint8_t> input;
    std::vector<uint8_t>* output = nullptr;
    uint64_t position = 0;
    std::string message;  // the first error libtiff reported

    uint64_t size() const { return output != nullptr ? output->size() : input.size(); }
    const uint8_t* data() const { return output != nullptr ? output->data() : input.data(); }
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the stream with libtiff ("rm" to read, "w" to write); its errors are
// kept in stream.message. No single allocation of libtiff may exceed what the
// largest picture needs.
TiffPtr OpenStream(MemoryStream& stream, const char* mode);

// libtiff's first error, or the fallback when it gave none.
std::string TiffErrorText(const MemoryStream& stream, const char* fallback);

}  // namespace imagekit
