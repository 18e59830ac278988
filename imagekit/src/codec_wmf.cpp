// Windows metafiles (placeable, starting D7 CD C6 9A, and plain memory
// metafiles, starting 01 00 09 00), read only: libwmf plays the metafile into
// a true-colour gd image, which becomes a 24-bit picture on white. The picture
// is the metafile's display size at 96 dots per inch, scaled down to at most
// 8192 pixels on its longer side. libwmf needs its Type 1 fonts (gsfonts) even
// for metafiles without text.
#include <algorithm>
#include <cstring>

#include "codec_support.hpp"

// libwmf's headers define U8, U16, U32 ... as macros; they come last.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace imagekit {
namespace {

constexpr double kRenderDpi = 96;
constexpr unsigned kMaxSide = 8192;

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

    // Plays the metafile into a width × height gd image; its pixels, top row
    // first, 0xAARRGGBB with gd's 7-bit alpha (0 opaque).
    const int* Play(unsigned width, unsigned height, std::string& error) {
        wmf_gd_t* device = WMF_GD_GetData(api_);
        device->type = wmf_gd_image;
        device->width = width;
        device->height = height;
        device->bbox = bbox_;
        if (wmf_play(api_, 0, &bbox_) != wmf_E_None || device->gd_image == nullptr) {
            Failed(error);
            return nullptr;
        }
        return wmf_gd_image_pixels(device->gd_image);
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
        if (std::max(width, height) > kMaxSide) {
            const double scale = double(kMaxSide) / std::max(width, height);
            width = std::max(1u, unsigned(width * scale));
            height = std::max(1u, unsigned(height * scale));
        }
        if (!p.Allocate(int32_t(width), int32_t(height), 24, error)) return false;
        const int* pixels = player.Play(width, height, error);
        if (pixels == nullptr) return false;
        for (unsigned line = 0; line < height; ++line) {
            uint8_t* dst = p.row(int32_t(height - 1 - line));
            const int* src = pixels + size_t(line) * width;
            for (unsigned x = 0; x < width; ++x) {
                const uint32_t v = uint32_t(src[x]);
                const uint8_t alpha = uint8_t(255 - ((v >> 24) & 0x7F) * 255 / 127);
                dst[3 * size_t(x)] = OverWhite(uint8_t(v), alpha);
                dst[3 * size_t(x) + 1] = OverWhite(uint8_t(v >> 8), alpha);
                dst[3 * size_t(x) + 2] = OverWhite(uint8_t(v >> 16), alpha);
            }
        }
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
