// Picture allocation and the Image object: file access, DIB handle
// conversion and dispatch to the codec of a format.
#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "codec_support.hpp"
#include "codec_tiff.hpp"
#include "folio/handle.hpp"
#include "imagekit/image.hpp"

namespace imagekit {
namespace {

// Process-wide cap on width times height, checked by Picture::Allocate and by TIFF page decoding;
// atomic so SetPixelLimit may run while other threads decode.
std::atomic<uint64_t> pixelLimit{kMaxPixels};
// Longest error text kept; Fail and EncodePages cut longer messages to this many characters.
constexpr size_t kMaxErrorLength = 255;

// Resolution units: DIB headers hold pixels per metre, the kit dots per inch.
int32_t DpiToPixelsPerMetre(int dpi) { return folio::dib::DpiToPelsPerMeter(dpi); }
int PixelsPerMetreToDpi(int32_t ppm) { return folio::dib::PelsPerMeterToDpi(ppm); }

}  // namespace

// A page-sized picture is tens of megabytes; touching it page by page is a
// good part of the decode time. Huge pages (where the system offers them on
// request) cut the page faults of its storage about five-fold.
void AdviseHugePages(void* start, size_t bytes) {
    // 2 MiB, the huge page size this rounding assumes.
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    // Below two huge pages the range may hold no whole aligned huge page, so nothing is advised.
    if (bytes < 2 * kHugePage) return;
    // Only whole aligned huge pages inside the block are advised: the start rounds up and the end
    // rounds down. E.g. start 0x10000100 with 5 MiB gives first 0x10200000 and end 0x10400000, one
    // 2 MiB page.
    uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kHugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

uint64_t PixelLimit() { return pixelLimit.load(); }
void SetPixelLimit(uint64_t pixels) { pixelLimit.store(pixels); }

// Sizes the palette and zero-filled pixel rows for a w by h picture of 1, 4, 8 or 24 bits; false
// with an error text on a bad size or depth, the pixel limit, or lack of memory.
bool Picture::Allocate(int32_t w, int32_t h, int bits, std::string& error) {
    // Cleared first, so any failure leaves no palette or pixels behind.
    palette.clear();
    pixels.clear();
    if (w <= 0 || h <= 0) {
        error = errors::kNoPixels;
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
        error = errors::kBadDepth;
        return false;
    }
    // Multiplied in 64 bits, so a large width and height cannot overflow before the comparison.
    if (uint64_t(w) * uint64_t(h) > PixelLimit()) {
        error = errors::kTooLarge;
        return false;
    }
    try {
        palette.assign(folio::dib::PaletteEntries(bits), folio::dib::RgbQuad{});
        size_t bytes = folio::dib::RowBytes(w, bits) * size_t(h);
        // Storage is reserved and advised before resize zero-fills it, so the first touch of each
        // page already falls in advised memory.
        pixels.reserve(bytes);
        AdviseHugePages(pixels.data(), bytes);
        pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        palette.clear();
        pixels.clear();
        error = errors::kNoMemory;
        return false;
    }
    width = w;
    height = h;
    bitCount = bits;
    return true;
}

// Keeps at most kMaxErrorLength characters and returns false, so callers can write return
// Fail(...).
bool Image::Fail(std::string message) {
    if (message.size() > kMaxErrorLength) message.resize(kMaxErrorLength);
    error_ = std::move(message);
    return false;
}

// Reads the whole file into memory and decodes it with DecodeMemory; a read failure also drops any
// picture held before.
bool Image::Decode(const std::string& path, int format) {
    std::vector<uint8_t> file;
    std::string error;
    if (!ReadWholeFile(path, file, error)) {
        valid_ = false;
        picture_ = Picture{};
        return Fail(error);
    }
    return DecodeMemory(file, format);
}

// Every earlier result is dropped first, so a failure leaves an invalid image with frameCount_ 0
// and the new error text.
bool Image::DecodeMemory(std::span<const uint8_t> file, int format) {
    valid_ = false;
    frameCount_ = 0;
    picture_ = Picture{};
    error_.clear();
    const Codec* codec = FindCodec(format);
    if (codec == nullptr) return Fail("the image format is not supported");
    std::string error;
    int frames = codec->CountFrames(file, error);
    // Zero frames counts as not an image; the codec's own error text is kept when it gave one.
    if (frames <= 0) return Fail(error.empty() ? "not a valid image file" : error);
    // frame_ is chosen before decoding and must name one of the file's frames, counted from 0.
    if (frame_ < 0 || frame_ >= frames) return Fail(errors::kNoFrame);
    Picture picture;
    if (!codec->Decode(file, frame_, picture, error))
        return Fail(error.empty() ? "not a valid image file" : error);
    picture_ = std::move(picture);
    frameCount_ = frames;
    valid_ = true;
    return true;
}

// Builds a packed DIB in a new handle: the info header, 4-byte palette entries, then the pixel
// rows as held. It returns null when the image is not valid, the size cannot be given or
// allocation fails. The handle is not freed here; it goes to the caller.
FolioHandle Image::CopyToHandle() const {
    if (!valid_) return nullptr;
    const Picture& p = picture_;
    auto size = folio::dib::BlockSize(p.width, p.height, p.bitCount);
    if (!size) return nullptr;
    // Every byte is written below, so the block need not be zero-filled first;
    // left untouched, its pages can still become huge pages.
    FolioHandle handle = FolioMemAlloc(0, *size);
    if (handle == nullptr) return nullptr;
    // The lock keeps the block's memory at bytes until the function returns.
    folio::HandleLock lock(handle);
    unsigned char* bytes = lock.data();
    AdviseHugePages(bytes, *size);
    folio::dib::InfoHeader header;
    header.width = p.width;
    header.height = p.height;
    header.bitCount = uint16_t(p.bitCount);
    header.sizeImage = uint32_t(p.pixels.size());
    header.xPelsPerMeter = DpiToPixelsPerMetre(p.xDpi);
    header.yPelsPerMeter = DpiToPixelsPerMetre(p.yDpi);
    // clrUsed is the palette's actual entry count, 0 for a 24-bit picture.
    header.clrUsed = uint32_t(p.palette.size());
    folio::dib::WriteHeader(bytes, header);
    if (!p.palette.empty())
        std::memcpy(bytes + folio::dib::PaletteOffset(), p.palette.data(), 4 * p.palette.size());
    std::memcpy(bytes + folio::dib::PixelOffset(p.bitCount), p.pixels.data(), p.pixels.size());
    return handle;
}

// Reads a DIB from a handle into the image as its single frame. 1, 4 and 8-bit pictures keep their
// depth and palette; 16, 24 and 32-bit ones all become 24-bit.
bool Image::CreateFromHandle(FolioHandle dib) {
    valid_ = false;
    frameCount_ = 0;
    picture_ = Picture{};
    error_.clear();
    folio::HandleLock lock(dib);
    if (!lock) return Fail("the image handle is not valid");
    auto header = folio::dib::CheckedHeader(lock.data(), lock.size());
    if (!header) return Fail("the image handle does not hold a usable picture");
    int bits = header->bitCount;
    // 16 and 32-bit sources are accepted here and converted to 24 bits below.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(errors::kBadDepth);
    // A negative DIB height marks rows stored top row first.
    bool topDown = header->height < 0;
    int32_t height = topDown ? -header->height : header->height;
    Picture p;
    std::string error;
    // Allocate applies the same size, depth and pixel-limit checks as decoding.
    if (!p.Allocate(header->width, height, bits <= 8 ? bits : 24, error)) return Fail(error);
    const unsigned char* bytes = lock.data();
    // The palette size comes from Allocate, so exactly as many entries as the depth allows are
    // copied.
    if (bits <= 8) std::memcpy(p.palette.data(), bytes + folio::dib::PaletteOffset(), 4 * p.palette.size());
    size_t sourceRowBytes = folio::dib::RowBytes(header->width, bits);
    for (int32_t y = 0; y < height; ++y) {
        // Picture rows run bottom-up, so with a top-down source, picture row y reads source row
        // height - 1 - y: for a height of -100, row 0 reads source row 99.
        const unsigned char* src =
            bytes + folio::dib::PixelOffset(bits) + size_t(topDown ? height - 1 - y : y) * sourceRowBytes;
        uint8_t* dst = p.row(y);
        if (bits <= 8 || bits == 24) {
            std::memcpy(dst, src, p.rowBytes());
        } else if (bits == 32) {
            // 32-bit pixels keep their first three bytes (blue, green, red) and drop the fourth.
            for (int32_t x = 0; x < p.width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        } else {  // 16 bits, 5-5-5
            for (int32_t x = 0; x < p.width; ++x) {
                // The 16-bit pixel is little-endian: blue in the low five bits, then green, then
                // red.
                unsigned v = src[2 * x] | src[2 * x + 1] << 8;
                // Five bits scale to eight by v * 255 / 31, so 31 gives 255 and 16 gives 131.
                dst[3 * x] = uint8_t((v & 0x1F) * 255 / 31);
                dst[3 * x + 1] = uint8_t(((v >> 5) & 0x1F) * 255 / 31);
                dst[3 * x + 2] = uint8_t(((v >> 10) & 0x1F) * 255 / 31);
            }
        }
    }
    p.xDpi = PixelsPerMetreToDpi(header->xPelsPerMeter);
    p.yDpi = PixelsPerMetreToDpi(header->yPelsPerMeter);
    picture_ = std::move(p);
    frameCount_ = 1;
    valid_ = true;
    return true;
}

// Encodes the picture with the image's settings; out is left empty on any failure.
bool Image::EncodeMemory(std::vector<uint8_t>& out, int format) {
    out.clear();
    // An image that could not be built keeps the reason it could not.
    if (!valid_) return Fail(error_.empty() ? errors::kEmpty : error_);
    // Reached only with a valid image, so an earlier error text does not survive a successful
    // encode.
    error_.clear();
    const Codec* codec = FindCodec(format);
    if (codec == nullptr || !codec->CanEncode()) return Fail("the image format cannot be saved");
    std::string error;
    if (!codec->Encode(picture_, settings_, out, error)) {
        out.clear();
        return Fail(error);
    }
    return true;
}

// The file is written only after EncodeMemory has succeeded, so a failed encode never reaches the
// path.
bool Image::Encode(const std::string& path, int format) {
    std::vector<uint8_t> bytes;
    if (!EncodeMemory(bytes, format)) return false;
    std::string error;
    if (!WriteWholeFile(path, bytes, error)) return Fail(error);
    return true;
}

// Writes several images as one multi-page TIFF, in span order, each page with its own settings;
// errors go to the error argument, not to any image's error text.
bool Image::EncodePages(std::span<const Image* const> pages, const std::string& path, int format,
                        std::string& error) {
    error.clear();
    if (format != kFormatTiff) {
        error = "only TIFF files can hold several pages";
        return false;
    }
    if (pages.empty()) {
        error = errors::kEmpty;
        return false;
    }
    std::vector<TiffPage> tiffPages;
    for (const Image* page : pages) {
        // A null or invalid page stops the whole write before any encoding.
        if (page == nullptr || !page->IsValid()) {
            error = errors::kEmpty;
            return false;
        }
        // Each TiffPage points at an image's picture, so the images must not change until
        // EncodeTiffPages returns.
        tiffPages.push_back(TiffPage{&page->picture(), page->settings_});
    }
    std::vector<uint8_t> bytes;
    if (!EncodeTiffPages(tiffPages, bytes, error)) {
        // Same length limit as Fail, since no image holds this text.
        if (error.size() > kMaxErrorLength) error.resize(kMaxErrorLength);
        return false;
    }
    return WriteWholeFile(path, bytes, error);
}

}  // namespace imagekit
