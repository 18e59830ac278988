// Reading and writing image files:
//   PXMOpenImageFile(path, info, handles, HandleNum)  decode, one handle per frame
//   PXMSaveImageToFile(handle, path, info)            encode as info->imageType
//   PXMSaveMultiImageToFile(handles, path, info)      the handles as pages of one TIFF
// The type of a file comes from its first two bytes (icons and TGA files, which
// start with 00 00, from the extension). Scanner TIFF files are unwrapped into a
// temporary JPEG first; files saved as type 18 end with the marker trailer.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folio/dib.hpp"
#include "folio/files.hpp"
#include "folio/handle.hpp"
#include "folio/paths.hpp"
#include "frame/dib_image.hpp"
#include "frame/last_error.hpp"
#include "frame/resolution.hpp"
#include "imagekit/bilevel.hpp"
#include "imagekit/image.hpp"
#include "imagekit/load_formats.hpp"
#include "pixmill.h"
#include "scanwrap.h"

using namespace pixmill;

namespace {

// Appended to files saved as type 18 and looked for at the end of every file
// opened; written and compared byte for byte.
constexpr char kMarkerTrailer[] = "PixmillMarkedJpeg/Folio/1.0.0";
constexpr size_t kMarkerTrailerSize = sizeof kMarkerTrailer - 1;
static_assert(kMarkerTrailerSize == 29);

using FilePtr = folio::files::UniqueFile;

// The file layer's message for the last failed open.
template <class Result>
Result FailFile(Result result) {
    return Fail(std::strerror(errno), result);
}

// The type code of a file's first two bytes; 0 when the word is not known.
// Every kit format is admitted; 00 00 (an icon or a TGA file) goes by the
// text after the last '.', lower-cased, compared exactly.
int TypeFromLeadingBytes(unsigned char first, unsigned char second, const std::string& path) {
    const std::vector<imagekit::Format> formats = imagekit::FormatsOfTypeWord(first, second);
    if (formats.empty()) return 0;
    if (formats.size() == 1) return formats[0];
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (imagekit::Format format : formats) {
        if (format == imagekit::kFormatIco && extension == "ico") return PXM_TYPE_ICO;
        if (format == imagekit::kFormatTga && extension == "tga") return PXM_TYPE_TGA;
    }
    return 0;
}

// A temporary JPEG file of our own, removed when it goes out of scope.
std::unique_ptr<folio::paths::TempFile> MakeTemporaryJpeg() {
    auto path = folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "Pixmill_Temp", ".jpg");
    if (!path) return nullptr;
    return std::make_unique<folio::paths::TempFile>(*path);
}

// A 1-bit picture whose table holds white, black is turned round (table and
// rows) so that index 0 is black; it looks the same.
void NormaliseBilevel(FolioHandle handle) {
    LockedDib dib(handle);
    if (!dib || dib.bitCount() != 1) return;
    auto* table = reinterpret_cast<unsigned char*>(dib.table());
    imagekit::NormaliseBilevel(std::span<uint8_t>(table, 8 + dib.pixelBytes()));
}

void SetResolution(FolioHandle handle, int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
    LockedDib dib(handle);
    if (!dib) return;
    auto header = dib.header();
    header.xPelsPerMeter = xPelsPerMeter;
    header.yPelsPerMeter = yPelsPerMeter;
    folio::dib::WriteHeader(dib.bytes(), header);
}

// 1 when the file ends with the marker trailer, 0 when not, -1 when it cannot be opened.
int EndsWithMarker(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return -1;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
    long size = std::ftell(file.get());
    if (size < long(kMarkerTrailerSize)) return 0;
    char tail[kMarkerTrailerSize];
    if (std::fseek(file.get(), size - long(kMarkerTrailerSize), SEEK_SET) != 0 ||
        std::fread(tail, 1, kMarkerTrailerSize, file.get()) != kMarkerTrailerSize)
        return 0;
    return std::memcmp(tail, kMarkerTrailer, kMarkerTrailerSize) == 0 ? 1 : 0;
}

int OpenImageFile(const char* givenPath, PXMFileInfo* info, FolioHandle* handles, int handleNum) {
    if (handles == nullptr) return Fail(kC1001NullHandle, -1);
    if (givenPath == nullptr) {
        errno = EINVAL;
        return FailFile(-1);
    }
    std::string path = givenPath;
    unsigned char lead[2] = {0, 0};
    size_t leadCount = 0;
    {
        FilePtr file(std::fopen(path.c_str(), "rb"));
        if (!file) return FailFile(-1);
        leadCount = std::fread(lead, 1, 2, file.get());
    }

    std::unique_ptr<folio::paths::TempFile> temporary;
    int type = 0;
    if (leadCount == 2 && imagekit::MayBeScannerFile(lead[0], lead[1]) && IsScanwrap(path.c_str()) != 0) {
        temporary = MakeTemporaryJpeg();
        if (!temporary || ConvertTifftoJpeg(path.c_str(), temporary->path().c_str()) == 0)
            return Fail(kC1005LoadScannerTiffFail, -1);
        path = temporary->path();
        type = PXM_TYPE_JPEG;
    } else {
        // A file shorter than two bytes can hold no picture of any type.
        if (leadCount < 2) return Fail(kC1002UnsupportedFormat, -1);
        type = TypeFromLeadingBytes(lead[0], lead[1], path);
        if (type == 0) return Fail(kC1002UnsupportedFormat, -1);
    }

    imagekit::Image image;
    if (!image.Decode(path, type)) return Fail(image.LastError(), -1);
    const int frames = std::max(1, image.FrameCount());
    if (info != nullptr) {
        info->encodeOption = image.EncodeOption();
        info->jpegQuality = image.JpegQuality();
        info->imageType = uint16_t(type);
        info->frameCount = frames;
    }
    handles[0] = image.CopyToHandle();
    if (handles[0] == nullptr) return Fail(kC1004AllocateFail, -1);

    int marked = EndsWithMarker(path);
    if (marked < 0) return FailFile(-1);
    if (marked == 1 && info != nullptr) info->imageType = PXM_TYPE_MARKED_JPEG;

    const int32_t xPelsPerMeter = DpiToPelsPerMeter(image.XDpi());
    const int32_t yPelsPerMeter = DpiToPelsPerMeter(image.YDpi());
    SetResolution(handles[0], xPelsPerMeter, yPelsPerMeter);
    if (image.BitsPerPixel() == 1) NormaliseBilevel(handles[0]);

    if (handleNum < 2 || frames < 2) return 1;
    int filled = frames;
    if (handleNum < frames) {
        filled = handleNum;
        SetLastError(kC1016HandleArrayTooSmall);  // the call still succeeds
    }
    for (int i = 1; i < filled; ++i) {
        imagekit::Image frame;
        frame.SetFrame(i);
        if (!frame.Decode(path, type)) return Fail(frame.LastError(), -1);
        handles[i] = frame.CopyToHandle();
        if (handles[i] == nullptr) return Fail(kC1004AllocateFail, -1);
        SetResolution(handles[i], xPelsPerMeter, yPelsPerMeter);  // the first frame's, not its own
        if (frame.BitsPerPixel() == 1) NormaliseBilevel(handles[i]);
    }
    return frames;
}

// The kit format that a save type is written as; 0 when the type cannot be saved.
int SaveFormat(int imageType) {
    switch (imageType) {
        case PXM_TYPE_BMP:
        case PXM_TYPE_GIF:
        case PXM_TYPE_PNG:
        case PXM_TYPE_ICO:
        case PXM_TYPE_TIFF:
        case PXM_TYPE_TGA:
        case PXM_TYPE_PCX:
        case PXM_TYPE_J2K:
        case PXM_TYPE_PGX:
        case PXM_TYPE_PNM:
        case PXM_TYPE_RAS:
            return imageType;
        case PXM_TYPE_JPEG:
        case PXM_TYPE_SCANNER_TIFF:
        case PXM_TYPE_MARKED_JPEG:
            return imagekit::kFormatJpeg;
        default:
            return 0;
    }
}

int AppendMarker(const char* path) {
    FilePtr file(std::fopen(path, "r+b"));  // the encoded file must exist; no truncation
    if (!file) return FailFile(0);
    if (std::fseek(file.get(), 0, SEEK_END) != 0 ||
        std::fwrite(kMarkerTrailer, 1, kMarkerTrailerSize, file.get()) != kMarkerTrailerSize ||
        std::fflush(file.get()) != 0)
        return FailFile(0);
    return 1;
}

int SaveImageToFile(FolioHandle handle, const char* path, const PXMFileInfo* info) {
    if (handle == nullptr) return Fail(kC1001NullHandle, 0);
    if (info == nullptr) return Fail(kC1012ImageInfoNull, 0);
    if (path == nullptr) {
        errno = EINVAL;
        return FailFile(0);
    }
    imagekit::Image image;
    if (!image.CreateFromHandle(handle)) return Fail(image.LastError(), 0);
    image.SetEncodeOption(info->encodeOption);
    image.SetJpegQuality(info->jpegQuality);
    const int format = SaveFormat(info->imageType);
    if (format == 0) return Fail(kC1002UnsupportedFormat, 0);

    if (info->imageType == PXM_TYPE_SCANNER_TIFF) {
        auto temporary = MakeTemporaryJpeg();
        if (!temporary || !image.Encode(temporary->path(), format)) return Fail(kC1006SaveScannerTiffFail, 0);
        if (ConvertJpegtoTiff(path, temporary->path().c_str()) == 0)
            return Fail(kC1006SaveScannerTiffFail, 0);
        return 1;
    }
    if (!image.Encode(path, format)) return Fail(image.LastError(), 0);
    if (info->imageType == PXM_TYPE_MARKED_JPEG) return AppendMarker(path);
    return 1;
}

int SaveMultiImageToFile(FolioHandle* handles, const char* path, const PXMFileInfo* info) {
    if (handles == nullptr) return Fail(kC1001NullHandle, 0);
    if (info == nullptr) return Fail(kC1012ImageInfoNull, 0);
    if (info->imageType != PXM_TYPE_TIFF) return Fail(kC1002UnsupportedFormat, 0);
    std::vector<imagekit::Image> images(size_t(std::max(0, info->frameCount)));
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i].CreateFromHandle(handles[i])) return Fail(images[i].LastError(), 0);
        images[i].SetEncodeOption(info->encodeOption);
        images[i].SetJpegQuality(info->jpegQuality);
    }
    if (path == nullptr) return Fail(kC1013CreateFileFail, 0);
    {
        FilePtr file(std::fopen(path, "w+b"));
        if (!file) return Fail(kC1013CreateFileFail, 0);
    }
    std::vector<const imagekit::Image*> pages;
    for (const auto& image : images) pages.push_back(&image);
    std::string error;
    if (!imagekit::Image::EncodePages(pages, path, imagekit::kFormatTiff, error)) return Fail(error, 0);
    return 1;
}

}  // namespace

extern "C" PXM_API int PXMOpenImageFile(const char* path, PXMFileInfo* info, FolioHandle* handles,
                                        int HandleNum) {
    return RunCall(-1, [&] { return OpenImageFile(path, info, handles, HandleNum); });
}

extern "C" PXM_API int PXMSaveImageToFile(FolioHandle handle, const char* path, const PXMFileInfo* info) {
    return RunCall(0, [&] { return SaveImageToFile(handle, path, info); });
}

extern "C" PXM_API int PXMSaveMultiImageToFile(FolioHandle* handles, const char* path,
                                               const PXMFileInfo* info) {
    return RunCall(0, [&] { return SaveMultiImageToFile(handles, path, info); });
}
