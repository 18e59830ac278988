// ConvertToJpeg: any picture of the picture dialog to a JPEG file. JPEG data
// goes through our libjpeg layer, EMF through our own metafile player, every
// other format through the imaging kit. The format is taken from the file's
// first bytes; the extension decides only when they say nothing.
//
// Two pictures may be converted at once (CompressALlPic). Metafiles are
// played one at a time in the process: libwmf is not known to be safe on two
// threads, and the EMF player shares Qt's font caches. JPEG, the kit's other
// decoders and the encoder keep their state per call.
#include <filesystem>
#include <mutex>

#include "compress.hpp"
#include "emf_reader.hpp"
#include "folio/paths.hpp"
#include "imagekit/image.hpp"
#include "jpeg_codec.hpp"
#include "picture_formats.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxPictureFileBytes = 512ull << 20;
// What the platform's JPEG encoder writes when given no parameters.
constexpr int kDefaultEncoderQuality = 75;

std::mutex& MetafileMutex() {
    static std::mutex mutex;
    return mutex;
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic, size_t at = 0) {
    if (bytes.size() < at + magic.size()) return false;
    size_t i = at;
    for (uint8_t b : magic)
        if (bytes[i++] != b) return false;
    return true;
}

PictureFormat FormatFromExtension(const std::string& path) {
    std::string name = folio::paths::FileName(path);
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpg" || ext == "jpeg") return PictureFormat::kJpeg;
    if (ext == "bmp") return PictureFormat::kBmp;
    if (ext == "gif") return PictureFormat::kGif;
    if (ext == "png") return PictureFormat::kPng;
    if (ext == "ico") return PictureFormat::kIco;
    if (ext == "tif" || ext == "tiff") return PictureFormat::kTiff;
    if (ext == "wmf") return PictureFormat::kWmf;
    if (ext == "emf") return PictureFormat::kEmf;
    return PictureFormat::kUnknown;
}

}  // namespace

PictureFormat DetectPictureFormat(const std::vector<uint8_t>& bytes, const std::string& path) {
    // EMF is ours, not the kit's; every other format by the kit's signatures.
    if (StartsWith(bytes, {1, 0, 0, 0}) && StartsWith(bytes, {' ', 'E', 'M', 'F'}, 40))
        return PictureFormat::kEmf;
    const imagekit::Format sniffed = imagekit::FormatOfSignature(bytes);
    for (const KitPictureFormat& known : kKitPictureFormats)
        if (known.kitFormat == sniffed) return known.format;
    return FormatFromExtension(path);  // a format the picture dialog does not take, or none
}

bool DecodePicture(const std::string& path, Raster& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes)) {
        error = "Cannot read " + path;
        return false;
    }
    const PictureFormat format = DetectPictureFormat(bytes, path);
    switch (format) {
        case PictureFormat::kJpeg:
            return DecodeJpegMemory(bytes, JpegDecodeOptions{}, out, error);
        case PictureFormat::kEmf: {
            std::lock_guard<std::mutex> oneAtATime(MetafileMutex());
            return RenderEmfToRaster(bytes, out, error);
        }
        case PictureFormat::kWmf: {
            std::lock_guard<std::mutex> oneAtATime(MetafileMutex());
            return DecodeWithImagingKit(bytes, format, out, error);
        }
        case PictureFormat::kUnknown:
            error = "Unknown picture format: " + path;
            return false;
        default:
            return DecodeWithImagingKit(bytes, format, out, error);
    }
}

bool ConvertToJpegBytes(const std::string& source, std::vector<uint8_t>& jpeg, std::string* error) {
    std::string message;
    Raster picture;
    const bool ok = DecodePicture(source, picture, message) &&
                    EncodeJpeg(picture, kDefaultEncoderQuality, false, jpeg, message);
    if (!ok && error) *error = message;
    return ok;
}

bool ConvertToJpeg(const std::string& source, const std::string& target, std::string* error) {
    std::vector<uint8_t> jpeg;
    std::string message;
    bool ok = ConvertToJpegBytes(source, jpeg, &message);
    if (ok && !WriteWholeFile(target, jpeg)) {
        message = "Cannot write " + target;
        ok = false;
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(target, ec);
        if (error) *error = message;
    }
    return ok;
}

}  // namespace picdesk
