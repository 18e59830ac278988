// Stand-in while the imaging kit library is not part of the build yet.
#include "picture_formats.hpp"

namespace picdesk {

bool DecodeWithImagingKit(const std::vector<uint8_t>&, PictureFormat, Raster&, std::string& error) {
    error = "This picture format needs the imaging kit";
    return false;
}

}  // namespace picdesk
