// Windows metafiles (placeable, starting D7 CD C6 9A, and plain memory
// metafiles, starting 01 00 09 00), read only: libwmf plays the metafile
// through its gd device into a PNG in memory, which becomes a 24-bit picture.
// The picture is the metafile's display size at 96 dots per inch, scaled down
// to at most 8192 pixels on its longer side and 16 million pixels in all.
// libwmf needs its Type 1 fonts (gsfonts) even for metafiles without text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec_support.hpp"

// libwmf's headers define U8, U16, U32 ... as macros; they come last.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace imagekit {
namespace {

constexpr double kRenderDpi = 96;
constexpr unsigned kMaxSide = 8192;
constexpr uint64_t kMaxDrawnPixels = 16'000'000;

bool HasMetafileSignature(std::span<const uint8_t> file) {
    static constexpr uint8_t kPlaceable[] = {0xD7, 0xCD, 0xC6, 0x9A};
    static constexpr uint8_t kPlain[] = {0x01, 0x00, 0x09, 0x00};
    return file.size() >= 18 &&
           (std::memcmp(file.data(), kPlaceable, 4) == 0 || std::memcmp(file.data(), kPlain, 4) == 0);
}

const char* DescribeError(wmf_error_t error) {
    switch (error) {
        case wmf_E_InsMem:
            return errors::kNoMemory;
        case wmf_E_EOF:
            return errors::kTruncated;
        case wmf_E_DeviceError:
            return "the metafile could not be drawn (are the gsfonts fonts installed?)";
        default:
            return "damaged or unsupported metafile";
    }
}

// Record functions whose sizes we bound.
constexpr uint32_t kSetWindowExt = 0x020C;
constexpr uint32_t kCreatePenIndirect = 0x02FA;
constexpr uint32_t kCreateFontIndirect = 0x02FB;
// The bound when the file names no picture size at all.
constexpr uint32_t kDefaultExtent = 1024;

// libwmf sizes its record buffer from the header's largest-record field, so a
// damaged header would turn into a huge allocation. The records are walked
// here (each at least 3 words and inside the file, up to the end record) and
// the field of our copy is set to the largest one found.
//
// The time gd takes to draw grows with the square of a pen's width: a
// 150-byte file with a pen 65,535 units wide kept it busy for over a minute.
// A pen or font larger than twice the picture (its window extent or the
// placeable header's box) draws nothing more than one that size, so pen
// widths and font heights of our copy are bounded by that.
bool PrepareRecords(std::vector<uint8_t>& bytes, std::string& error) {
    const bool placeable = bytes[0] == 0xD7;
    const size_t start = placeable ? 22 : 0;
    if (bytes.size() < start + 18) return error = errors::kTruncated, false;
    auto word = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto signedWord = [&](size_t at) { return int32_t(int16_t(word(at))); };
    if (word(start + 2) != 9) return error = "damaged or unsupported metafile", false;

    struct Record {
        size_t at;
        uint32_t words;
        uint32_t function;
    };
    std::vector<Record> records;
    uint32_t largest = 3;
    int32_t extent = 0;
    if (placeable)
        extent = std::max(std::abs(signedWord(10) - signedWord(6)), std::abs(signedWord(12) - signedWord(8)));
    for (size_t at = start + 18; at + 6 <= bytes.size();) {
        const uint32_t words = word(at) | word(at + 2) << 16;
        if (words < 3 || words > (bytes.size() - at) / 2) return error = errors::kTruncated, false;
        largest = std::max(largest, words);
        const uint32_t function = word(at + 4);
        records.push_back({at, words, function});
        if (function == kSetWindowExt && words >= 5)
            extent = std::max({extent, std::abs(signedWord(at + 6)), std::abs(signedWord(at + 8))});
        at += size_t(words) * 2;
        if (function == 0) break;  // the end record
    }
    for (int i = 0; i < 4; ++i) bytes[start + 12 + i] = uint8_t(largest >> (8 * i));

    const uint32_t bound = extent > 0 ? 2 * uint32_t(extent) : kDefaultExtent;
    auto clamp = [&](size_t at, bool isSigned) {
        const int32_t value = isSigned ? signedWord(at) : int32_t(word(at));
        if (uint32_t(std::abs(value)) <= bound) return;
        const int32_t bounded = value < 0 ? -int32_t(bound) : int32_t(bound);
        bytes[at] = uint8_t(bounded);
        bytes[at + 1] = uint8_t(bounded >> 8);
    };
    for (const Record& r : records) {
        if (r.function == kCreatePenIndirect && r.words >= 6) clamp(r.at + 8, false);  // width x, unsigned
        if (r.function == kCreateFontIndirect && r.words >= 5) clamp(r.at + 6, true);  // height
    }
    return true;
}

// One libwmf player over a copy of the file; destroyed with the object.
class Player {
  public:
    explicit Player(std::span<const uint8_t> file) : bytes_(file.begin(), file.end()) {}
    ~Player() {
        if (api_ != nullptr) wmf_api_destroy(api_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Opens and scans the metafile; its display size in pixels.
    bool Scan(unsigned& width, unsigned& height, std::string& error) {
        if (!PrepareRecords(bytes_, error)) return false;
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) return Failed(error);
        if (wmf_mem_open(api_, bytes_.data(), long(bytes_.size())) != wmf_E_None) return Failed(error);
        if (wmf_scan(api_, 0, &bbox_) != wmf_E_None) return Failed(error);
        if (wmf_display_size(api_, &width, &height, kRenderDpi, kRenderDpi) != wmf_E_None)
            return Failed(error);
        if (width == 0 || height == 0) return error = errors::kNoPixels, false;
        return true;
    }

    // Plays the metafile into a width × height PNG in memory (a memory
    // stream). libwmf frees the gd image of its PNG output itself; a gd image
    // handed out with wmf_gd_image has no exported way to be freed.
    bool Play(unsigned width, unsigned height, std::vector<uint8_t>& png, std::string& error) {
        wmf_gd_t* device = WMF_GD_GetData(api_);
        if ((device->flags & WMF_GD_SUPPORTS_PNG) == 0)
            return error = "this libwmf cannot draw metafiles", false;
        char* buffer = nullptr;
        size_t length = 0;
        std::FILE* stream = open_memstream(&buffer, &length);
        if (stream == nullptr) return error = errors::kNoMemory, false;
        device->type = wmf_gd_png;
        device->flags |= WMF_GD_OUTPUT_FILE;
        device->file = stream;
        device->width = width;
        device->height = height;
        device->bbox = bbox_;
        const bool played = wmf_play(api_, 0, &bbox_) == wmf_E_None;
        device->file = nullptr;
        std::fclose(stream);
        if (played && buffer != nullptr) png.assign(buffer, buffer + length);
        std::free(buffer);
        if (!played) return Failed(error);
        if (png.empty()) return error = "the metafile could not be drawn", false;
        return true;
    }

  private:
    bool Failed(std::string& error) {
        error = DescribeError(api_ != nullptr ? api_->err : wmf_E_InsMem);
        return false;
    }

    std::vector<uint8_t> bytes_;
    wmfAPI* api_ = nullptr;
    wmfD_Rect bbox_{};
};

class WmfCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatWmf; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0xD7, 0xCD, 0xC6, 0x9A}, 4},
                                                    {{0x01, 0x00, 0x09, 0x00}, 4}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        if (!HasMetafileSignature(file)) return error = "not a Windows metafile", 0;
        return 1;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        if (!HasMetafileSignature(file)) return error = "not a Windows metafile", false;
        if (frame != 0) return error = errors::kNoFrame, false;
        Player player(file);
        unsigned width = 0, height = 0;
        if (!player.Scan(width, height, error)) return false;
        // A few bytes of coordinates can span any size: the drawing is scaled
        // down to at most kMaxSide on its longer side and kMaxDrawnPixels (or the
        // kit's pixel cap, when lower) in all, keeping its proportions.
        const double pixels = double(width) * height;
        const double cap = double(std::min<uint64_t>(PixelLimit(), kMaxDrawnPixels));
        const double scale =
            std::min({1.0, double(kMaxSide) / std::max(width, height), std::sqrt(cap / pixels)});
        if (scale < 1.0) {
            width = std::max(1u, unsigned(width * scale));
            height = std::max(1u, unsigned(height * scale));
        }
        std::vector<uint8_t> png;
        if (!player.Play(width, height, png, error)) return false;
        const Codec* pngCodec = FindCodec(kFormatPng);
        if (pngCodec == nullptr || !pngCodec->Decode(png, 0, p, error)) return false;
        if (p.bitCount != 24 && !ConvertTo24(p, error)) return false;
        p.xDpi = p.yDpi = int(kRenderDpi);
        return true;
    }

    bool CanEncode() const override { return false; }
    bool Encode(const Picture&, const EncodeSettings&, std::vector<uint8_t>&,
                std::string& error) const override {
        error = "metafiles cannot be saved";
        return false;
    }
};

}  // namespace

const Codec& WmfCodec() {
    static const WmfCodecImpl codec;
    return codec;
}

}  // namespace imagekit
