// The real cipher, image file and image processing libraries, as far as this
// build links them (FOLIO_HAVE_* is set by the build for each library it links).
#include "viewer/image_libraries.hpp"

#ifdef FOLIO_HAVE_PICSEAL
#include "picseal.h"
#endif
#ifdef FOLIO_HAVE_PICGATE
#include "picgate.h"
#endif
#ifdef FOLIO_HAVE_PIXMILL
#include "pixmill.h"
#endif

namespace folio::viewer {

ImageLibraries LinkedImageLibraries() {
    ImageLibraries libraries;
#ifdef FOLIO_HAVE_PICSEAL
    libraries.decrypt = [](const std::string& source, const std::string& target) {
        return static_cast<long>(fnImageDecrypt(source.c_str(), target.c_str()));
    };
#endif
#ifdef FOLIO_HAVE_PICGATE
    libraries.load = [](const std::string& path) { return LoadImageFromFile(path.c_str()); };
    libraries.save = [](FolioHandle dib, const std::string& path, const SaveOptions& options) {
        ImageFileOptions record{};
        record.structSize = sizeof(ImageFileOptions);
        record.fileType = options.fileType;
        record.encodeOption = options.encodeOption;
        record.jpegQuality = options.jpegQuality;
        return static_cast<int>(SaveImageToFile(dib, path.c_str(), &record));
    };
#endif
#ifdef FOLIO_HAVE_PIXMILL
    libraries.resample = [](FolioHandle dib, int width, int height, int fast) {
        return PXMImgResample(dib, width, height, fast);
    };
#endif
    return libraries;
}

}  // namespace folio::viewer
