// PNG through libpng. Palette pictures keep their palette (2-bit ones become
// 4-bit; transparent entries are laid over white); gray becomes 1-bit black
// and white, 4-bit or 8-bit with the gray ramp; colour becomes 24-bit; alpha
// is composed over white; 16-bit samples are scaled to 8 (v / 257). Resolution from pHYs.
// Writes 1/4/8-bit palette pictures as palette PNG (a gray ramp as gray PNG)
// and 24-bit as RGB, with pHYs; the encode option is the zlib level + 1
// (0 = libpng's default, 1..10 = level 0..9).
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "codec_support.hpp"

namespace imagekit {
namespace {

constexpr const char* kNotPng = "not a PNG file";
constexpr png_alloc_size_t kMaxChunkBytes = 64u * 1024 * 1024;

// libpng reads every chunk before the first IDAT whole, into a buffer of the
// length the chunk declares: a 120-byte file declaring a 1.9 GB chunk made it
// allocate that much before finding the file too short. Such a file is
// damaged; the chunks from the first IDAT on are left to libpng.
bool HeaderChunksFitTheFile(std::span<const uint8_t> file) {
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint64_t length =
            uint64_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0 ||
            std::memcmp(file.data() + at + 4, "IEND", 4) == 0)
            return true;
        if (length + 12 > file.size() - at) return false;
        at += size_t(length) + 12;
    }
    return true;
}
constexpr uint64_t kMaxDeflateRatio = 1032;

struct ReadState {
    std::span<const uint8_t> file;
    size_t position = 0;
    std::string message;
};

struct WriteState {
    std::vector<uint8_t>* out;
    std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->file.size() - state->position < length) png_error(png, "file is cut short");
    std::memcpy(data, state->file.data() + state->position, length);
    state->position += length;
}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out->insert(state->out->end(), data, data + length);
}
void FlushBytes(png_structp) {}

// The read struct and its info, destroyed together.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

bool IsPng(std::span<const uint8_t> file) { return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0; }

// Reads the rows into `rows` (top-down pointers); all state that must survive
// an error jump lives in the caller.
bool ReadRows(PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

class PngCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatPng; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0x89, 'P', 'N', 'G'}, 4}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        if (!IsPng(file)) return error = kNotPng, 0;
        return 1;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        if (!IsPng(file)) return error = kNotPng, false;
        if (frame != 0) return error = errors::kNoFrame, false;
        if (!HeaderChunksFitTheFile(file)) return error = errors::kTruncated, false;
        ReadState state{file, 0, {}};
        PngReader r;
        r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.message, OnPngError, OnPngWarning);
        if (r.png == nullptr) return error = errors::kNoMemory, false;
        r.info = png_create_info_struct(r.png);
        if (r.info == nullptr) return error = errors::kNoMemory, false;
        png_set_read_fn(r.png, &state, ReadBytes);
        png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_chunk_malloc_max(r.png, kMaxChunkBytes);

        png_uint_32 width = 0, height = 0;
        int depth = 0, colorType = 0, interlace = 0;
        bool hasTrns = false;
        if (setjmp(png_jmpbuf(r.png))) return error = "cannot read the PNG file: " + state.message, false;
        png_read_info(r.png, r.info);
        png_get_IHDR(r.png, r.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
        hasTrns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        if (uint64_t(width) * height > PixelLimit()) return error = errors::kTooLarge, false;
        // Deflate gives at most 1032 bytes for one; the rows (with their filter
        // bytes) of a picture that the file cannot hold are not allocated.
        uint64_t rawBytes = (uint64_t(width) * depth * png_get_channels(r.png, r.info) + 7) / 8 + 1;
        if (rawBytes * height / kMaxDeflateRatio > file.size()) return error = errors::kTruncated, false;

        // Decide the picture's form and the libpng transforms that produce it.
        int bits = 24;
        int channels = 3;  // samples per pixel in the rows libpng hands us
        bool alpha = false;
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            bits = depth == 2 ? 4 : depth;
            if (depth == 2) png_set_packing(r.png);  // one index per byte, repacked below
            channels = 1;
        } else if (colorType == PNG_COLOR_TYPE_GRAY && !hasTrns && (depth == 1 || depth == 4)) {
            bits = depth;
            channels = 1;
        } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            bits = 8;
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
            if (hasTrns) png_set_tRNS_to_alpha(r.png);
            alpha = hasTrns || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
            channels = alpha ? 2 : 1;
        } else {
            png_set_bgr(r.png);
            if (hasTrns) png_set_tRNS_to_alpha(r.png);
            alpha = hasTrns || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
            channels = alpha ? 4 : 3;
        }
        png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);

        if (!p.Allocate(int32_t(width), int32_t(height), bits, error)) return false;
        png_uint_32 resX = 0, resY = 0;
        int unit = 0;
        if (png_get_pHYs(r.png, r.info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
            p.xDpi = int(std::lround(resX * 0.0254));
            p.yDpi = int(std::lround(resY * 0.0254));
        }
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colors = nullptr;
            int count = 0;
            png_get_PLTE(r.png, r.info, &colors, &count);
            png_bytep trans = nullptr;
            int transCount = 0;
            if (hasTrns) png_get_tRNS(r.png, r.info, &trans, &transCount, nullptr);
            for (int i = 0; i < count && size_t(i) < p.palette.size(); ++i) {
                uint8_t a = i < transCount ? trans[i] : 255;
                p.palette[i] =
                    folio::dib::RgbQuad{OverWhite(colors[i].blue, a), OverWhite(colors[i].green, a),
                                        OverWhite(colors[i].red, a), 0};
            }
        } else if (bits <= 8) {
            SetGrayRamp(p);
        }

        // Rows go straight into the picture unless they need repacking or composing.
        // 16-bit samples (big-endian in the rows) are scaled here.
        bool direct = !alpha && depth != 16 && !(colorType == PNG_COLOR_TYPE_PALETTE && depth == 2);
        size_t sampleBytes = depth == 16 ? 2 : 1;
        size_t rowBytes = png_get_rowbytes(r.png, r.info);
        std::vector<uint8_t> staging;
        std::vector<png_bytep> rows(height);
        try {
            if (!direct) staging.resize(rowBytes * height);
        } catch (const std::bad_alloc&) {
            return error = errors::kNoMemory, false;
        }
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = direct ? p.row(int32_t(height - 1 - y)) : staging.data() + y * rowBytes;
        if (!ReadRows(r, rows.data())) return error = "cannot read the PNG file: " + state.message, false;
        if (direct) return true;

        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* src = rows[y];
            uint8_t* dst = p.row(int32_t(height - 1 - y));
            auto sample = [&](size_t index) {
                return sampleBytes == 2 ? Scale16To8(uint16_t(src[2 * index] << 8 | src[2 * index + 1]))
                                        : src[index];
            };
            for (png_uint_32 x = 0; x < width; ++x) {
                size_t first = size_t(x) * channels;
                if (bits == 4) {
                    SetPixelIndex(dst, int32_t(x), 4, src[x]);
                } else if (channels == 1) {
                    dst[x] = sample(first);
                } else if (channels == 2) {
                    dst[x] = OverWhite(sample(first), sample(first + 1));
                } else {
                    uint8_t a = channels == 4 ? sample(first + 3) : 255;
                    for (int c = 0; c < 3; ++c) dst[3 * x + c] = OverWhite(sample(first + c), a);
                }
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        WriteState state{&out, {}};
        PngWriter w;
        w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.message, OnPngError, OnPngWarning);
        if (w.png == nullptr) return error = errors::kNoMemory, false;
        w.info = png_create_info_struct(w.png);
        if (w.info == nullptr) return error = errors::kNoMemory, false;
        bool gray = p.bitCount != 24 && HasGrayRamp(p);
        if (setjmp(png_jmpbuf(w.png))) return error = "cannot write the PNG file: " + state.message, false;
        png_set_write_fn(w.png, &state, WriteBytes, FlushBytes);
        if (settings.encodeOption >= 1 && settings.encodeOption <= 10)
            png_set_compression_level(w.png, int(settings.encodeOption) - 1);
        int colorType = p.bitCount == 24 ? PNG_COLOR_TYPE_RGB
                        : gray           ? PNG_COLOR_TYPE_GRAY
                                         : PNG_COLOR_TYPE_PALETTE;
        png_set_IHDR(w.png, w.info, png_uint_32(p.width), png_uint_32(p.height),
                     p.bitCount == 24 ? 8 : p.bitCount, colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_color colors[256];
            for (size_t i = 0; i < p.palette.size(); ++i)
                colors[i] = png_color{p.palette[i].red, p.palette[i].green, p.palette[i].blue};
            png_set_PLTE(w.png, w.info, colors, int(p.palette.size()));
        }
        if (p.xDpi > 0 && p.yDpi > 0)
            png_set_pHYs(w.png, w.info, png_uint_32(std::lround(p.xDpi / 0.0254)),
                         png_uint_32(std::lround(p.yDpi / 0.0254)), PNG_RESOLUTION_METER);
        png_write_info(w.png, w.info);
        if (p.bitCount == 24) png_set_bgr(w.png);
        for (int32_t y = p.height - 1; y >= 0; --y) png_write_row(w.png, p.row(y));
        png_write_end(w.png, w.info);
        return true;
    }
};

}  // namespace

const Codec& PngCodec() {
    static const PngCodecImpl codec;
    return codec;
}

}  // namespace imagekit
