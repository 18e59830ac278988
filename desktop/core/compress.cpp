#include "compress.hpp"

#include <sys/stat.h>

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

// Encodes the picture at `size` from the decoded source and writes it. A
// stretched picture goes to the encoder row by row, never whole.
bool WriteAtSize(CompressionBuffers& buffers, Size size, int quality, bool gray, const std::string& target,
                 long long& fileBytes, std::string& error) {
    const Raster& decoded = buffers.decoded;
    bool encoded;
    if (decoded.width == size.width && decoded.height == size.height) {
        encoded = EncodeJpeg(decoded, quality, gray, buffers.jpeg, error);
    } else {
        Stretcher stretcher(decoded, size.width, size.height);
        buffers.row.resize(size_t(size.width) * size_t(decoded.channels));
        encoded = EncodeJpegRows(
            size.width, size.height, decoded.channels, quality, gray,
            [&](int y) {
                stretcher.Row(y, buffers.row.data());
                return buffers.row.data();
            },
            buffers.jpeg, error);
    }
    if (!encoded) return false;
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

JpegOpen OpenJpegFile(const std::string& path, const std::string& name, CompressionBuffers& buffers,
                      folio::files::UniqueFile& file, JpegInput& input, std::string& error) {
    file = folio::files::Open(path, "rb");
    if (!file) return JpegOpen::kCannotOpen;
    input = JpegInput{};
    input.fd = ::fileno(file.get());
    input.chunk = &buffers.chunk;
    input.readError = "Cannot read " + name;
    struct stat info {};
    if (::fstat(input.fd, &info) != 0 || info.st_size <= 0 || uint64_t(info.st_size) > kMaxJpegFileBytes) {
        error = input.readError;
        return JpegOpen::kCannotRead;
    }
    return JpegOpen::kOpened;
}

bool CompressPicture(const std::string& source, const std::string& target, int width, int height, int quality,
                     bool gray, int maxSize, std::string& error) {
    std::error_code ec;
    if (!fs::exists(source, ec)) return true;
    CompressionBuffers buffers;
    folio::files::UniqueFile file;
    JpegInput input;
    if (OpenJpegFile(source, source, buffers, file, input, error) != JpegOpen::kOpened) {
        error = "Cannot read " + source;
        return false;
    }
    const CompressionSettings settings{width, height, quality, gray, maxSize, {}};
    if (!CompressWorkingCopy(input, buffers, target, settings, error)) return false;
    file.reset();
    fs::remove(source, ec);
    return true;
}

bool CompressWorkingCopy(const JpegInput& workingCopy, CompressionBuffers& buffers, const std::string& target,
                         const CompressionSettings& settings, std::string& error) {
    // The size comes from the file's header; the DCT stage may shrink the
    // picture as long as it stays at least as large as the first size.
    // Every round of the loop draws from the one decoded picture, which is
    // what decoding the working copy again would give.
    Size size;
    const auto optionsFor = [&](int width, int height) {
        size = CapPixels(TargetSize({width, height}, settings.width, settings.height));
        // A side the rules round to 0 (a very thin picture) keeps one pixel.
        size.width = std::max(size.width, 1);
        size.height = std::max(size.height, 1);
        return JpegDecodeOptions{size.width, size.height, settings.gray};
    };
    if (!DecodeJpeg(workingCopy, optionsFor, buffers.decoded, error)) return false;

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
