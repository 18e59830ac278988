#include "raster.hpp"

#include "imagekit/image.hpp"

namespace picdesk {

void ResizeHugeBacked(std::vector<uint8_t>& bytes, size_t size) {
    if (size > bytes.capacity()) {
        // The old contents are not wanted: dropped, not copied over.
        std::vector<uint8_t>().swap(bytes);
        bytes.reserve(size + size / 8);
        imagekit::AdviseHugePages(bytes.data(), bytes.capacity());
    }
    bytes.resize(size);
}

}  // namespace picdesk
