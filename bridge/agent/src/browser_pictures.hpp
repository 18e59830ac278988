// Page files made ready for the browser. JPEG and PNG files go to the page as
// they are (the browser decodes them); every other type the image file
// library reads is decoded by it and sent as PNG, so the page shows the same
// pixels. Each picture is known by a key made from its bytes, so a page that
// was prepared ahead (the next page) is found again when the viewer binds it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/image_libraries.hpp"

namespace folio::bridge {

struct BrowserPicture {
    std::string key;   // hex digits only, safe in a URL
    std::string mime;  // image/jpeg or image/png
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// The width and height a JPEG or PNG file declares, read from its header
// without decoding; nullopt when the bytes are neither or the header is cut.
std::optional<std::pair<int32_t, int32_t>> JpegSize(std::string_view bytes);
std::optional<std::pair<int32_t, int32_t>> PngSize(std::string_view bytes);

class PictureStore {
  public:
    // `scratchFolder` holds the short-lived PNG files of converted pictures;
    PictureStore(std::string scratchFolder, viewer::ImageLibraries libraries, size_t capacity = 4);

    // The picture of the file at `path`, prepared once and kept among the
    // last `capacity` ones; null with a reason when the file cannot be shown.
    std::shared_ptr<const BrowserPicture> Prepare(const std::string& path, std::string& error);
    std::shared_ptr<const BrowserPicture> Find(std::string_view key) const;

  private:
    std::shared_ptr<const BrowserPicture> Convert(const std::string& path, std::string key,
                                                  std::string& error);

    std::string scratchFolder_;
    viewer::ImageLibraries libraries_;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::list<std::shared_ptr<const BrowserPicture>> recent_;  // most recent first
};

}  // namespace folio::bridge
