#include "raster.hpp"

#include "imagekit/image.hpp"

namespace picdesk {

void ResizeHugeBacked(std::vector<uint8_t>& bytes, size_t size) {
    if (size > bytes.capacity()) {
        bytes.reserve(size);
        imagekit::AdviseHugePages(bytes.data(), size);
    }
    bytes.resize(size);
}

}  // namespace picdesk
