// JPEG 2000 code stream (J2K, starts FF 4F) through openjpeg. Reads one or two
// components as 8-bit gray and three or more as 24-bit colour (a fourth one,
// alpha, is dropped), any precision up to 16 bits, scaled to 8. Writes gray
// pictures as one component and everything else as three; JPEG quality 100
// (or 0) is lossless, lower qualities compress irreversibly, harder the lower.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec_support.hpp"

namespace imagekit {
namespace {

// Decode accepts one to this many components; with four, the fourth is never read into the
// picture.
constexpr uint32_t kMaxComponents = 4;
// openjpeg holds every sample as a 32-bit integer while it decodes, and a tiny
// code stream can describe a huge flat picture: at most 1 GiB of samples.
constexpr uint64_t kMaxSamples = uint64_t(1) << 28;

// These deleters let unique_ptr release openjpeg objects with the matching destroy call on every
// return path, including the early error returns in ReadHeader, Decode and Encode.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The first error openjpeg reports; warnings and information are dropped.
void KeepError(const char* message, void* data) {
    // data is the std::string that SetHandlers registers. Once it holds a message, later ones are
    // ignored so the first stays. Callers that find it still empty after a failure fill in their
    // own generic text instead.
    auto* error = static_cast<std::string*>(data);
    if (!error->empty()) return;
    *error = std::string("JPEG 2000: ") + message;
    while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
}
void Ignore(const char*, void*) {}

// Called on each codec after creation and before setup, so that openjpeg's error text lands in the
// caller's string. That string must outlive the codec.
void SetHandlers(opj_codec_t* codec, std::string* error) {
    opj_set_error_handler(codec, KeepError, error);
    opj_set_warning_handler(codec, Ignore, nullptr);
    opj_set_info_handler(codec, Ignore, nullptr);
}

// A stream over bytes in memory, read-only or growing as it is written.
struct MemoryStream {
    // Decoding streams read from input. output is non-null only for encoding streams, and it
    // switches size, SkipBytes and SeekTo to the growing mode.
    std::span<const uint8_t> input;
    std::vector<uint8_t>* output = nullptr;
    // Offset of the next byte to read or write. On an output stream it may pass the end after a
    // skip or seek; the next write then zero-fills the gap through resize.
    size_t position = 0;

    size_t size() const { return output ? output->size() : input.size(); }
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* s = static_cast<MemoryStream*>(data);
    // Returning (OPJ_SIZE_T)-1 is how openjpeg's read callback signals end of stream, and a short
    // read returns the count copied. Example: with 10 bytes left and 64 KiB asked, 10 are copied
    // and the next call returns -1.
    if (s->position >= s->input.size()) return OPJ_SIZE_T(-1);
    size_t n = std::min<size_t>(count, s->input.size() - s->position);
    std::memcpy(buffer, s->input.data() + s->position, n);
    s->position += n;
    return n;
}
OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* s = static_cast<MemoryStream*>(data);
    // Grows output to cover the write. A write inside existing bytes, after a backward seek,
    // overwrites them without growing.
    if (s->output->size() < s->position + count) s->output->resize(s->position + count);
    std::memcpy(s->output->data() + s->position, buffer, count);
    s->position += count;
    return count;
}
OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* data) {
    auto* s = static_cast<MemoryStream*>(data);
    // A backward skip past the start fails with -1. A forward skip on an input stream may not pass
    // its end, but an output stream may skip ahead freely.
    if (count < 0 && size_t(-count) > s->position) return -1;
    size_t target = size_t(OPJ_OFF_T(s->position) + count);
    if (s->output == nullptr && target > s->input.size()) return -1;
    s->position = target;
    return count;
}
OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* data) {
    auto* s = static_cast<MemoryStream*>(data);
    // Negative offsets always fail. On an input stream, offsets past the end also fail.
    if (offset < 0 || (s->output == nullptr && size_t(offset) > s->input.size())) return OPJ_FALSE;
    s->position = size_t(offset);
    return OPJ_TRUE;
}

StreamPtr MakeStream(MemoryStream& memory, bool input) {
    // 64 KiB buffer. The second argument makes it an input or an output stream. No free function
    // is given because MemoryStream belongs to the caller and must outlive the stream.
    StreamPtr stream(opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE));
    if (!stream) return stream;
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekTo);
    if (input) {
        opj_stream_set_read_function(stream.get(), ReadBytes);
        // Gives openjpeg the total length of the code stream.
        opj_stream_set_user_data_length(stream.get(), memory.input.size());
    } else {
        opj_stream_set_write_function(stream.get(), WriteBytes);
    }
    return stream;
}

bool IsCodeStream(std::span<const uint8_t> file) {
    // FF 4F is the start-of-codestream marker, and FF 51 is the size marker that must follow it.
    // JP2 files, which begin with a box, are rejected here.
    return file.size() >= 4 && file[0] == 0xFF && file[1] == 0x4F && file[2] == 0xFF && file[3] == 0x51;
}

// Reads the main header and checks the size before any sample is decoded.
bool ReadHeader(std::span<const uint8_t> file, MemoryStream& memory, CodecPtr& codec, StreamPtr& stream,
                ImagePtr& image, std::string& error) {
    if (!IsCodeStream(file)) return error = "not a JPEG 2000 code stream", false;
    // memory, codec, stream and image belong to the caller so they stay alive for opj_decode in
    // Decode. The callers declare memory first, so it is destroyed after the stream that points at
    // it.
    memory.input = file;
    codec.reset(opj_create_decompress(OPJ_CODEC_J2K));
    stream = MakeStream(memory, true);
    if (!codec || !stream) return error = errors::kNoMemory, false;
    SetHandlers(codec.get(), &error);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* header = nullptr;
    if (!opj_setup_decoder(codec.get(), &parameters) ||
        !opj_read_header(stream.get(), codec.get(), &header)) {
        // header has not been handed to image yet, so it is destroyed here. A failure without an
        // openjpeg error is reported as truncated.
        opj_image_destroy(header);
        if (error.empty()) error = errors::kTruncated;
        return false;
    }
    image.reset(header);
    // Sides are computed in 64 bits; the next line rejects empty or inverted areas before they are
    // used.
    const uint64_t width = uint64_t(image->x1) - image->x0, height = uint64_t(image->y1) - image->y0;
    if (image->x1 <= image->x0 || image->y1 <= image->y0) return error = errors::kNoPixels, false;
    // Each side must fit in int32_t, the type Picture::Allocate receives, and the area must stay
    // within PixelLimit.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > PixelLimit())
        return error = errors::kTooLarge, false;
    if (image->numcomps == 0 || image->numcomps > kMaxComponents)
        return error = "unsupported number of JPEG 2000 components", false;
    // Precision 1..16 keeps the shifts and products in Sample well inside int64_t.
    for (uint32_t c = 0; c < image->numcomps; ++c)
        if (image->comps[c].prec < 1 || image->comps[c].prec > 16) return error = errors::kBadDepth, false;
    // Example: 16384 × 16384 is exactly 2^28 samples, so that size passes this check only with one
    // component.
    if (width * height * image->numcomps > kMaxSamples) return error = errors::kTooLarge, false;
    return true;
}

// Sample (x, y) of a component, scaled to 0..255; components smaller than the
// picture (subsampled) are stretched to it.
uint8_t Sample(const opj_image_comp_t& comp, uint64_t x, uint64_t y, uint64_t width, uint64_t height) {
    // Nearest-neighbour mapping sends picture x to x·comp.w/width, clamped to the last column.
    // Example: width 5 and comp.w 3 map x 0..4 to 0, 0, 1, 1, 2.
    const uint64_t cx = std::min<uint64_t>(x * comp.w / width, comp.w - 1);
    const uint64_t cy = std::min<uint64_t>(y * comp.h / height, comp.h - 1);
    int64_t v = comp.data[cy * comp.w + cx];
    // Signed samples move up by half the range, so −128..127 at precision 8 becomes 0..255.
    if (comp.sgnd) v += int64_t(1) << (comp.prec - 1);
    const int64_t range = (int64_t(1) << comp.prec) - 1;
    v = std::clamp<int64_t>(v, 0, range);
    // Rounded rescale from 0..range to 0..255. Example: at precision 12, v = 2048 gives (2048·255
    // + 2047) / 4095 = 128, and v = 4095 gives 255.
    return uint8_t((v * 255 + range / 2) / range);
}

class J2kCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatJ2k; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0xFF, 0x4F, 0xFF, 0x51}, 4}};
        return kSignatures;
    }

    // A code stream holds one picture, so the answer is 1 when the main header passes ReadHeader's
    // checks and 0, with error set, otherwise.
    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        MemoryStream memory;
        CodecPtr codec;
        StreamPtr stream;
        ImagePtr image;
        return ReadHeader(file, memory, codec, stream, image, error) ? 1 : 0;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        MemoryStream memory;
        CodecPtr codec;
        StreamPtr stream;
        ImagePtr image;
        if (!ReadHeader(file, memory, codec, stream, image, error)) return false;
        if (frame != 0) return error = errors::kNoFrame, false;
        // opj_decode fills each component's data, and opj_end_decompress finishes reading the
        // stream. A failure without an openjpeg message counts as truncation.
        if (!opj_decode(codec.get(), stream.get(), image.get()) ||
            !opj_end_decompress(codec.get(), stream.get())) {
            if (error.empty()) error = errors::kTruncated;
            return false;
        }
        const uint32_t width = image->x1 - image->x0, height = image->y1 - image->y0;
        // Checked after decoding because a damaged stream can leave data null or a size zero,
        // which Sample cannot index.
        for (uint32_t c = 0; c < image->numcomps; ++c)
            if (image->comps[c].data == nullptr || image->comps[c].w == 0 || image->comps[c].h == 0)
                return error = errors::kTruncated, false;
        // One or two components become 8-bit gray from component 0. Three or more become BGR from
        // components 0..2, so a second component (gray) or a fourth (colour) is ignored.
        const bool colour = image->numcomps >= 3;
        if (!p.Allocate(int32_t(width), int32_t(height), colour ? 24 : 8, error)) return false;
        if (!colour) SetGrayRamp(p);
        for (uint32_t line = 0; line < height; ++line) {
            uint8_t* dst = p.row(int32_t(height - 1 - line));
            for (uint32_t x = 0; x < width; ++x) {
                if (!colour) {
                    dst[x] = Sample(image->comps[0], x, line, width, height);
                    continue;
                }
                // Components 0, 1 and 2 are taken as red, green and blue and stored in B, G, R
                // byte order.
                dst[3 * size_t(x)] = Sample(image->comps[2], x, line, width, height);
                dst[3 * size_t(x) + 1] = Sample(image->comps[1], x, line, width, height);
                dst[3 * size_t(x) + 2] = Sample(image->comps[0], x, line, width, height);
            }
        }
        return true;
    }

    bool Encode(const Picture& p, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        // Only a non-24-bit picture that HasGrayPalette accepts is written as one component, taken
        // from the green byte of its BGR conversion.
        const bool gray = p.bitCount != 24 && HasGrayPalette(p);
        const uint32_t components = gray ? 1 : 3;
        // All three entries are filled even when only one component is created. Every component is
        // full size with no subsampling and 8-bit precision, and memset leaves sgnd at 0
        // (unsigned).
        opj_image_cmptparm_t parameters[3];
        std::memset(parameters, 0, sizeof parameters);
        for (auto& c : parameters) {
            c.dx = c.dy = 1;
            c.w = uint32_t(p.width);
            c.h = uint32_t(p.height);
            c.prec = 8;
        }
        ImagePtr image(opj_image_create(components, parameters, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
        if (!image) return error = errors::kNoMemory, false;
        image->x1 = uint32_t(p.width);
        image->y1 = uint32_t(p.height);
        std::vector<uint8_t> bgr(size_t(p.width) * 3);
        for (int32_t line = 0; line < p.height; ++line) {
            RowToBgr(p, p.height - 1 - line, bgr.data());
            const size_t at = size_t(line) * size_t(p.width);
            for (int32_t x = 0; x < p.width; ++x) {
                if (gray) {
                    image->comps[0].data[at + x] = bgr[3 * size_t(x) + 1];
                } else {
                    image->comps[0].data[at + x] = bgr[3 * size_t(x) + 2];
                    image->comps[1].data[at + x] = bgr[3 * size_t(x) + 1];
                    image->comps[2].data[at + x] = bgr[3 * size_t(x)];
                }
            }
        }

        opj_cparameters_t encode;
        opj_set_default_encoder_parameters(&encode);
        // Adds a decomposition level while the smaller side still has a sample at that level, up
        // to 6 resolutions. Example: 100 × 300 gives 6, 4 × 4 gives 3, and 1 × N gives 1.
        int resolutions = 1;
        while (resolutions < 6 && (std::min(p.width, p.height) >> resolutions) > 0) ++resolutions;
        encode.numresolution = resolutions;
        // A single quality layer, whose size tcp_rates[0] sets as a compression ratio through
        // distortion allocation.
        encode.tcp_numlayers = 1;
        encode.cp_disto_alloc = 1;
        // The multi-component colour transform is used only for three components.
        encode.tcp_mct = components == 3 ? 1 : 0;
        const int quality = settings.jpegQuality;
        if (quality > 0 && quality < 100) {
            encode.irreversible = 1;
            // Integer division makes the ratio change every two quality points. Example: 90 gives
            // ratio 6, 50 gives 26, and 1 gives 50. Quality 0, 100, negatives and values over 100
            // all take the lossless branch.
            encode.tcp_rates[0] = float(1 + (100 - quality) / 2);  // compression ratio
        } else {
            encode.tcp_rates[0] = 0;  // lossless
        }

        CodecPtr codec(opj_create_compress(OPJ_CODEC_J2K));
        if (!codec) return error = errors::kNoMemory, false;
        SetHandlers(codec.get(), &error);
        MemoryStream memory;
        // out receives the stream through memory. It is cleared first because WriteBytes only
        // grows it, so old bytes past the new end would otherwise stay.
        memory.output = &out;
        out.clear();
        StreamPtr stream = MakeStream(memory, false);
        // Any failing step returns with the first openjpeg error if one was reported; out may then
        // hold partial output.
        if (!stream || !opj_setup_encoder(codec.get(), &encode, image.get()) ||
            !opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
            if (error.empty()) error = "JPEG 2000 encoding failed";
            return false;
        }
        return true;
    }
};

}  // namespace

const Codec& J2kCodec() {
    // Built once on first call and then shared. The codec has no fields, and each call creates its
    // own openjpeg objects.
    static const J2kCodecImpl codec;
    return codec;
}

}  // namespace imagekit
