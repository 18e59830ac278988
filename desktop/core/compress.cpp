#include "compress.hpp"

#include <cmath>
#include <filesystem>

#include "folio/paths.hpp"
#include "jpeg_codec.hpp"
#include "raster.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

constexpr float kPixelCap = 16'000'000.0f;

std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Every occurrence of `from` (letter case ignored) replaced by `to`.
std::string ReplaceAllIgnoringCase(const std::string& text, const std::string& from, const std::string& to) {
    const std::string lowerText = ToLower(text), lowerFrom = ToLower(from);
    std::string result;
    size_t at = 0;
    while (true) {
        size_t found = lowerText.find(lowerFrom, at);
        if (found == std::string::npos) break;
        result += text.substr(at, found - at) + to;
        at = found + from.size();
    }
    return result + text.substr(at);
}

// Encodes the picture at `size` from the decoded source and writes it.
bool WriteAtSize(CompressionBuffers& buffers, Size size, int quality, bool gray, const std::string& target,
                 long long& fileBytes, std::string& error) {
    const Raster& decoded = buffers.decoded;
    const bool asDecoded = decoded.width == size.width && decoded.height == size.height;
    if (!asDecoded) StretchInto(decoded, size.width, size.height, buffers.stretched);
    if (!EncodeJpeg(asDecoded ? decoded : buffers.stretched, quality, gray, buffers.jpeg, error))
        return false;
    if (!WriteWholeFile(target, buffers.jpeg)) {
        error = "Cannot write " + target;
        return false;
    }
    fileBytes = static_cast<long long>(buffers.jpeg.size());
    return true;
}

}  // namespace

long long RoundHalfEven(double value) {
    // The default floating-point rounding mode goes to the even neighbour.
    return std::llrint(value);
}

Size TargetSize(Size source, int settingWidth, int settingHeight) {
    Size size = source;
    if (settingWidth > 0 && settingHeight > 0) {
        size = {settingWidth, settingHeight};
    } else if (settingWidth == 0 && settingHeight > 0) {
        const float r = float(settingHeight) / float(source.height);
        size = {int(RoundHalfEven(double(source.width) * r)), settingHeight};
    } else if (settingWidth > 0 && settingHeight == 0) {
        const float r = float(settingWidth) / float(source.width);
        size = {settingWidth, int(RoundHalfEven(double(source.height) * r))};
    }
    return size;
}

Size CapPixels(Size size) {
    // The product is taken in 64 bits: large width and height settings would
    // overflow 32 and turn the factor negative.
    const long long pixels = static_cast<long long>(size.width) * size.height;
    if (pixels <= 0) return size;
    const float f = float(double(kPixelCap) / double(pixels));
    if (f < 1.0f)
        size = {int(RoundHalfEven(double(size.width) * f)), int(RoundHalfEven(double(size.height) * f))};
    return size;
}

Size ShrinkToward(Size size, long long limitBytes, long long fileBytes) {
    const float r = float(double(limitBytes) / double(fileBytes));
    return {int(RoundHalfEven(double(size.width) * r)), int(RoundHalfEven(double(size.height) * r))};
}

Size NextLoopSize(Size size, long long limitBytes, long long fileBytes) {
    Size next = ShrinkToward(size, limitBytes, fileBytes);
    if (next == size) next = {size.width - 1, size.height - 1};
    return next;
}

bool CompressPicture(const std::string& source, const std::string& target, int width, int height, int quality,
                     bool gray, int maxSize, std::string& error) {
    std::error_code ec;
    if (!fs::exists(source, ec)) return true;
    CompressionBuffers buffers;
    if (!ReadJpegFile(source, buffers.workingCopy, error)) return false;
    const CompressionSettings settings{width, height, quality, gray, maxSize, {}};
    if (!CompressWorkingCopy(buffers, target, settings, error)) return false;
    fs::remove(source, ec);
    return true;
}

bool CompressWorkingCopy(CompressionBuffers& buffers, const std::string& target,
                         const CompressionSettings& settings, std::string& error) {
    Size sourceSize;
    if (!ReadJpegSize(buffers.workingCopy, sourceSize.width, sourceSize.height, error)) return false;
    Size size = CapPixels(TargetSize(sourceSize, settings.width, settings.height));
    // A side the rules round to 0 (a very thin picture) keeps one pixel.
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);

    // The source is decoded once: every round draws from the same pixels, which
    // is what decoding the working copy again would give. The DCT stage may
    // shrink it as long as it stays at least as large as the first size.
    const JpegDecodeOptions options{size.width, size.height, settings.gray};
    if (!DecodeJpegMemory(buffers.workingCopy, options, buffers.decoded, error)) return false;

    long long fileBytes = 0;
    if (!WriteAtSize(buffers, size, settings.quality, settings.gray, target, fileBytes, error)) return false;

    const long long limit = static_cast<long long>(settings.maxSize) * 1000;
    while (fileBytes > limit && limit > 0) {
        const Size next = NextLoopSize(size, limit, fileBytes);
        // A side at 0 cannot be drawn: the last result stays.
        if (next.width <= 0 || next.height <= 0) break;
        size = next;
        if (!WriteAtSize(buffers, size, settings.quality, settings.gray, target, fileBytes, error))
            return false;
    }
    return true;
}

std::string StemOf(const std::string& path) {
    std::string name = folio::paths::FileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

PictureNames NamesForStem(const std::string& folder, const std::string& stem) {
    const std::string workingName = stem + ".jpg.jpg";
    return {folio::paths::Join(folder, workingName),
            folio::paths::Join(folder, ReplaceAllIgnoringCase(workingName, ".jpg.jpg", ".jpg"))};
}

PictureNames NamesFor(const std::string& folder, const std::string& source) {
    return NamesForStem(folder, StemOf(source));
}

}  // namespace picdesk
