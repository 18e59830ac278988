// GIF through giflib. Every image of the file is a frame; a frame decodes to
// its own rectangle as a 1-, 4- or 8-bit palette picture (the colour table's
// size decides), the transparent colour becoming white. Pixel values beyond
// the colour table read as entry 0.
// Writing: palette pictures keep their palette; 24-bit pictures are reduced to
// 256 colours by our median-cut quantizer. Encode option: 0 = nearest colour,
// 1 = Floyd–Steinberg error diffusion (24-bit pictures only; others ignore it).
#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "codec_support.hpp"
#include "quantize.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotGif = "not a GIF file";
constexpr int kMaxFrames = 10000;
// Bit 0 of the graphic control extension's packed byte says whether the transparent index is
// valid.
constexpr int kTransparencyFlag = 0x01;

struct Source {
    std::span<const uint8_t> file;
    size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* data, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    // Copies at most what is left, so reading past the end gives a short count; a negative length
    // reads nothing.
    size_t n = std::min(size_t(length < 0 ? 0 : length), source->file.size() - source->position);
    std::memcpy(data, source->file.data() + source->position, n);
    source->position += n;
    return int(n);
}

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        // The close status is discarded; the reader is closed whenever the unique_ptr is
        // destroyed.
        DGifCloseFile(gif, &error);
    }
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

std::string GifErrorText(int code) {
    const char* text = GifErrorString(code);
    // A null text from giflib is replaced by a fixed one.
    return std::string("cannot read the GIF file: ") + (text != nullptr ? text : "damaged data");
}

bool IsGif(std::span<const uint8_t> file) {
    return file.size() >= 6 && std::memcmp(file.data(), "GIF", 3) == 0;
}

// Walks the file's records. For frame `wanted` it calls `decode` (after the
// image descriptor); the code blocks of the other images are skipped unread.
// Returns the number of frames seen, or -1 with an error text.
template <typename DecodeFn>
int WalkFrames(std::span<const uint8_t> file, int wanted, DecodeFn decode, std::string& error) {
    if (!IsGif(file)) return error = kNotGif, -1;
    Source source{file, 0};
    int code = 0;
    // DGifOpen reads the screen descriptor through ReadFromMemory; the reader is closed on every
    // return path.
    GifReader gif(DGifOpen(&source, ReadFromMemory, &code));
    if (!gif) return error = GifErrorText(code), -1;
    int frames = 0;
    int transparent = -1;  // from the graphic control extension before the next image
    // decode(gif, transparent, bytes left in the file) reads the wanted frame.
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            if (frames > 0 && wanted < 0) break;  // a cut-off tail after whole frames still counts them
            return error = GifErrorText(gif->Error), -1;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return error = GifErrorText(gif->Error), -1;
            // The wanted image is decoded while the reader sits right after its descriptor; the
            // result is frames + 1, so frame 0 yields 1, which Decode tests as greater than 0.
            if (frames == wanted) {
                if (!decode(gif.get(), transparent, file.size() - source.position)) return -1;
                return frames + 1;
            }
            int size = 0;
            GifByteType* block = nullptr;
            // Skipping walks the LZW sub-blocks until giflib returns a null block, without
            // decompressing them.
            if (DGifGetCode(gif.get(), &size, &block) == GIF_ERROR)
                return error = GifErrorText(gif->Error), -1;
            while (block != nullptr)
                if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR)
                    return error = GifErrorText(gif->Error), -1;
            // The cap bounds a walk over a file of very many tiny images.
            if (++frames > kMaxFrames) return error = "GIF file has too many frames", -1;
            // A graphic control extension applies to the next image only, so its index is cleared
            // once that image is passed.
            transparent = -1;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &extCode, &ext) == GIF_ERROR)
                return error = GifErrorText(gif->Error), -1;
            // ext[0] is the block length; with at least 4 bytes, ext[1] holds the flags and ext[4]
            // the transparent index.
            if (extCode == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4)
                transparent = (ext[1] & kTransparencyFlag) ? ext[4] : -1;
            // Remaining sub-blocks are drained so the next record type is read from the right
            // place.
            while (ext != nullptr)
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return error = GifErrorText(gif->Error), -1;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // Reaching the trailer while a frame was wanted means the file has fewer frames.
    if (wanted >= 0) return error = errors::kNoFrame, -1;
    if (frames == 0) return error = "GIF file holds no image", -1;
    return frames;
}

// The most pixels that `bytes` of LZW data can give: at least 3 bits a code,
// and code n stands for at most n + 1 (never more than 4096) pixels.
uint64_t MaxLzwPixels(uint64_t bytes) {
    // E.g. 3 bytes: 24 / 3 + 1 = 9 codes and min(9 × 4096, 9 × 10) = 90 pixels, so a 10 × 10 frame
    // behind only 3 bytes is refused before allocation.
    uint64_t codes = bytes * 8 / 3 + 1;
    return std::min(codes * 4096, codes * (codes + 1));
}

bool DecodeFrame(GifFileType* gif, int transparent, uint64_t remainingBytes, Picture& p, std::string& error) {
    const GifImageDesc& desc = gif->Image;
    // A local colour table overrides the global one.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0)
        return error = "GIF frame has no colour table", false;
    if (desc.Width <= 0 || desc.Height <= 0) return error = errors::kNoPixels, false;
    if (uint64_t(desc.Width) * uint64_t(desc.Height) > MaxLzwPixels(remainingBytes))
        return error = errors::kTruncated, false;
    int colors = std::min(map->ColorCount, 256);
    // 2 colours give 1 bit, 3 to 16 give 4 bits, 17 to 256 give 8; larger tables are cut to 256.
    int bits = colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
    if (!p.Allocate(desc.Width, desc.Height, bits, error)) return false;
    for (int i = 0; i < colors; ++i)
        p.palette[i] = folio::dib::RgbQuad{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
    // An index outside the table leaves the palette as it is.
    if (transparent >= 0 && transparent < colors)
        p.palette[transparent] = folio::dib::RgbQuad{255, 255, 255, 0};

    std::vector<GifPixelType> line(size_t(desc.Width));
    auto storeRow = [&](int top) {
        // GIF rows run top first and picture rows bottom first, so image row top goes to picture
        // row height - 1 - top.
        uint8_t* dst = p.row(p.height - 1 - top);
        for (int x = 0; x < desc.Width; ++x) SetPixelIndex(dst, x, bits, line[x] < colors ? line[x] : 0);
    };
    if (desc.Interlace) {
        // Interlaced rows arrive in four passes; for 10 rows the order is 0 8, 4, 2 6, 1 3 5 7 9,
        // each stored at its true place.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                    return error = GifErrorText(gif->Error), false;
                storeRow(y);
            }
    } else {
        for (int y = 0; y < desc.Height; ++y) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return error = GifErrorText(gif->Error), false;
            storeRow(y);
        }
    }
    return true;
}

class GifCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatGif; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{'G', 'I', 'F', '8'}, 4}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        int frames = WalkFrames(
            file, -1, [](GifFileType*, int, uint64_t) { return false; }, error);
        return frames < 0 ? 0 : frames;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        // A negative frame would make WalkFrames count instead of decode, so it is refused first.
        if (frame < 0) return error = errors::kNoFrame, false;
        return WalkFrames(
                   file, frame,
                   [&](GifFileType* gif, int transparent, uint64_t remaining) {
                       return DecodeFrame(gif, transparent, remaining, p, error);
                   },
                   error) > 0;
    }

    bool Encode(const Picture& source, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        // Screen and image sizes are 16-bit fields in a GIF.
        if (source.width > 65535 || source.height > 65535)
            return error = "image too large for a GIF file", false;
        Picture reduced;
        const Picture* p = &source;
        if (source.bitCount == 24) {
            // Option 1 asks the quantizer for error diffusion; p then points at the 8-bit result.
            if (!QuantizeTo8Bit(source, settings.encodeOption == 1, reduced, error)) return false;
            p = &reduced;
        } else if (source.bitCount != 1 && source.bitCount != 4 && source.bitCount != 8) {
            return error = errors::kBadDepth, false;
        }
        std::vector<GifColorType> colors(p->palette.size());
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = GifColorType{p->palette[i].red, p->palette[i].green, p->palette[i].blue};
        ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
        if (map == nullptr) return error = errors::kNoMemory, false;
        int code = 0;
        // Output is appended to out through WriteToVector; out is not cleared first.
        GifFileType* gif = EGifOpen(&out, WriteToVector, &code);
        if (gif == nullptr) {
            GifFreeMapObject(map);
            return error = errors::kNoMemory, false;
        }
        // Screen of the picture's size with colour resolution 8, background 0 and the global map;
        // one image at 0,0 with no local table and no interlace.
        bool ok = EGifPutScreenDesc(gif, p->width, p->height, 8, 0, map) != GIF_ERROR &&
                  EGifPutImageDesc(gif, 0, 0, p->width, p->height, false, nullptr) != GIF_ERROR;
        std::vector<GifPixelType> line(size_t(p->width));
        // Picture rows are bottom first, so starting from the last stored row gives GIF's
        // top-first order.
        for (int32_t y = p->height - 1; ok && y >= 0; --y) {
            const uint8_t* row = p->row(y);
            for (int32_t x = 0; x < p->width; ++x) line[x] = PixelIndex(row, x, p->bitCount);
            ok = EGifPutLine(gif, line.data(), p->width) != GIF_ERROR;
        }
        int closeError = 0;
        // Close is evaluated before ok, so the encoder is closed even after a failed write; the
        // map is freed only after the writer is done with it.
        ok = EGifCloseFile(gif, &closeError) != GIF_ERROR && ok;
        GifFreeMapObject(map);
        if (!ok) return error = "cannot write the GIF file", false;
        return true;
    }
};

}  // namespace

const Codec& GifCodec() {
    static const GifCodecImpl codec;
    return codec;
}

}  // namespace imagekit
