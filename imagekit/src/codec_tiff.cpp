#include "codec_tiff.hpp"
namespace imagekit {
bool EncodeTiffPages(std::span<const TiffPage>, std::vector<uint8_t>&, std::string& error) {
    error = "TIFF is not available yet";
    return false;
}
}  // namespace imagekit
