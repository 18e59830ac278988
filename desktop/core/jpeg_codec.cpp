// libjpeg reports fatal errors through error_exit; ours jumps back to the
// call with setjmp, so every decoder and encoder error becomes a result.
// Between setjmp and the jump only plain data and objects that live outside
// the guarded function are touched.
#include "jpeg_codec.hpp"

#include "folio/files.hpp"

#include <jpeglib.h>
// jpeglib.h first: the message codes and macros need its types.
#include <jerror.h>

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace picdesk {
namespace {

// `pub` comes first so that libjpeg's error pointer, which points at it, can be cast back to the
// whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted into the manager before the jump, so the text outlives the jump for the
// caller to report.
void OnFatalError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings stay quiet

// Owns a decompressor, so it is destroyed however the decode ends.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    Decompressor() {
        // The handlers are set before RunDecode creates the decompressor, because libjpeg's
        // default fatal handler ends the process.
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = OnFatalError;
        errors.pub.output_message = OnMessage;
        errors.message[0] = '\0';
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    // jpeg_mem_dest allocates and grows this buffer with malloc, and it is freed here whether or
    // not encoding succeeded.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Compressor() {
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = OnFatalError;
        errors.pub.output_message = OnMessage;
        errors.message[0] = '\0';
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

// The smallest DCT scale n/8 that keeps both sides at least the minimum.
unsigned ChooseScale(const jpeg_decompress_struct& info, int minWidth, int minHeight) {
    // For example, a 4000×3000 picture with minimums 600×300 gives 500×375 at n = 1, which is too
    // narrow, then 1000×750 at n = 2, so 2/8 is chosen. Sides round up, a minimum of zero or less
    // counts as 1, and two unset minimums mean full size.
    if (minWidth <= 0 && minHeight <= 0) return 8;
    for (unsigned n = 1; n < 8; ++n) {
        uint64_t w = (uint64_t(info.image_width) * n + 7) / 8;
        uint64_t h = (uint64_t(info.image_height) * n + 7) / 8;
        if (w >= uint64_t(std::max(minWidth, 1)) && h >= uint64_t(std::max(minHeight, 1))) return n;
    }
    return 8;
}

// An open file as the decoder's source, read piece by piece into a reused
// buffer. The end of the file before the end of the picture reads as the
// in-memory source reads it (a warning and an end marker); a read error
// stops the decode.
struct FileSource {
    jpeg_source_mgr pub{};
    int fd = -1;
    // `pub` is first so cinfo->src casts back. `chunk` belongs to the caller and is reused across
    // decodes.
    std::vector<uint8_t>* chunk = nullptr;
    bool readFailed = false;
};

constexpr size_t kChunkBytes = 256 << 10;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitFileSource(j_decompress_ptr) {}
void TermFileSource(j_decompress_ptr) {}

boolean FillFromFile(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got;
    do {
        got = ::read(source->fd, source->chunk->data(), source->chunk->size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // This is set before ERREXIT jumps away, so DecodeJpeg reports the caller's read error
        // rather than libjpeg's message.
        source->readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->pub.next_input_byte = kEndOfImage;
        source->pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source->pub.next_input_byte = source->chunk->data();
    source->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& pub = *cinfo->src;
    // Each refill replaces the buffer, so the bytes still in it count as skipped. For example,
    // skipping 300000 with 1000 left drops those, refills and drops 262144, then advances 36856
    // into the third chunk.
    while (size_t(count) > pub.bytes_in_buffer) {
        count -= long(pub.bytes_in_buffer);
        FillFromFile(cinfo);
    }
    pub.next_input_byte += count;
    pub.bytes_in_buffer -= size_t(count);
}

void UseFileSource(FileSource& source, int fd, std::vector<uint8_t>& chunk) {
    // The chunk is grown to 256 KiB once and kept, and every refill reads its full size.
    if (chunk.size() < kChunkBytes) chunk.resize(kChunkBytes);
    source.fd = fd;
    source.chunk = &chunk;
    source.pub.init_source = InitFileSource;
    source.pub.fill_input_buffer = FillFromFile;
    source.pub.skip_input_data = SkipInFile;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermFileSource;
}

// Runs the decoder; false when it jumped out with an error. Keeps to plain
// data so the jump leaves nothing half-built; the file source lives with
// the caller.
bool RunDecode(Decompressor& d, const JpegInput& input, FileSource& fileSource,
               const DecodeOptionsFor& optionsFor, Raster& out, bool& tooLarge) {
    // setjmp returns non-zero when OnFatalError jumps back from any later libjpeg call here, so
    // creation through finish must all stay after it.
    if (setjmp(d.errors.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    if (input.fd >= 0)
        d.info.src = &fileSource.pub;
    else
        jpeg_mem_src(&d.info, input.bytes, static_cast<unsigned long>(input.size));
    jpeg_read_header(&d.info, TRUE);
    // Options are chosen from the stored size after the header is read, before the output size is
    // fixed.
    const JpegDecodeOptions options = optionsFor(int(d.info.image_width), int(d.info.image_height));
    d.info.scale_num = ChooseScale(d.info, options.minWidth, options.minHeight);
    d.info.scale_denom = 8;
    // CMYK and YCCK pictures come out as four CMYK channels, which DecodeJpeg converts afterwards.
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.info.out_color_space = JCS_CMYK;
    else
        d.info.out_color_space = options.gray ? JCS_GRAYSCALE : JCS_RGB;
    // Computes the scaled output size so the pixel limit is checked before anything is allocated.
    jpeg_calc_output_dimensions(&d.info);
    const uint64_t pixels = uint64_t(d.info.output_width) * d.info.output_height;
    if (pixels == 0 || pixels > kMaxRasterPixels) {
        tooLarge = true;
        return false;
    }
    jpeg_start_decompress(&d.info);
    const int components = d.info.output_components;
    out.width = int(d.info.output_width);
    out.height = int(d.info.output_height);
    out.channels = cmyk ? 4 : components;
    ResizeHugeBacked(out.pixels, size_t(pixels) * size_t(out.channels));
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(d.info.output_scanline) * out.rowBytes();
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// Adobe CMYK JPEG files store the inks inverted.
void CmykToOutput(Raster& r, bool gray) {
    const size_t count = size_t(r.width) * r.height;
    const int outChannels = gray ? 1 : 3;
    std::vector<uint8_t> converted(count * outChannels);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &r.pixels[i * 4];
        int k = p[3];
        // With inverted inks a stored 255 means no ink, so each channel scaled by K gives the
        // light directly. For example, (255, 128, 0) with K 128 gives 128, 64, 0.
        int red = p[0] * k / 255, green = p[1] * k / 255, blue = p[2] * k / 255;
        if (gray) {
            converted[i] = uint8_t((red * 299 + green * 587 + blue * 114 + 500) / 1000);
        } else {
            converted[i * 3] = uint8_t(red);
            converted[i * 3 + 1] = uint8_t(green);
            converted[i * 3 + 2] = uint8_t(blue);
        }
    }
    r.pixels = std::move(converted);
    r.channels = outChannels;
}

bool RunEncode(Compressor& c, int width, int height, int channels, int quality, bool gray,
               const RowSource& rows) {
    if (setjmp(c.errors.jump) != 0) return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    c.info.input_components = channels;
    // The input colour space must be set before jpeg_set_defaults, which reads it to choose its
    // defaults.
    c.info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.info);
    // Three-channel input with gray requested is written as a grayscale JPEG.
    if (gray && channels != 1) jpeg_set_colorspace(&c.info, JCS_GRAYSCALE);
    // libjpeg's scale: 0 and below act as 1; baseline tables only.
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        // libjpeg's row type is not const, so the caller's row pointer is cast.
        JSAMPROW row = const_cast<uint8_t*>(rows(int(c.info.next_scanline)));
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    // Only the kRead result counts as success.
    return folio::files::ReadWholeFile(path, bytes, maxBytes) == folio::files::ReadResult::kRead;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return folio::files::WriteWholeFile(path, bytes.data(), bytes.size()) ==
           folio::files::WriteResult::kWritten;
}

bool DecodeJpeg(const JpegInput& input, const DecodeOptionsFor& optionsFor, Raster& out, std::string& error) {
    // An empty in-memory input is refused here, while a descriptor is left to the decoder.
    if (input.fd < 0 && input.size == 0) {
        error = "Empty input file";
        return false;
    }
    Decompressor d;
    FileSource fileSource;
    if (input.fd >= 0) UseFileSource(fileSource, input.fd, *input.chunk);
    bool tooLarge = false;
    // `out` keeps its storage for the new picture.
    JpegDecodeOptions chosen;
    // This wraps the caller's callback to keep the options it returned, because the CMYK
    // conversion after the decode needs their gray flag.
    const DecodeOptionsFor remember = [&](int width, int height) {
        return chosen = optionsFor(width, height);
    };
    if (!RunDecode(d, input, fileSource, remember, out, tooLarge)) {
        // A read failure is reported before the size limit, and the size limit before libjpeg's
        // own message. `out` is emptied so no half-decoded picture remains.
        error = fileSource.readFailed ? input.readError : tooLarge ? "Picture too large" : d.errors.message;
        out = Raster{};
        return false;
    }
    if (out.channels == 4) CmykToOutput(out, chosen.gray);
    return true;
}

bool DecodeJpegMemory(const std::vector<uint8_t>& file, const JpegDecodeOptions& options, Raster& out,
                      std::string& error) {
    JpegInput input;
    input.bytes = file.data();
    input.size = file.size();
    return DecodeJpeg(
        input, [&options](int, int) { return options; }, out, error);
}

bool DecodeJpegFile(const std::string& path, const JpegDecodeOptions& options, Raster& out,
                    std::string& error) {
    std::vector<uint8_t> file;
    // The whole file, up to kMaxJpegFileBytes, is read before being decoded from memory.
    if (!ReadWholeFile(path, file, kMaxJpegFileBytes)) {
        error = "Cannot read " + path;
        return false;
    }
    return DecodeJpegMemory(file, options, out, error);
}

bool EncodeJpeg(const Raster& picture, int quality, bool gray, std::vector<uint8_t>& out,
                std::string& error) {
    return EncodeJpegRows(
        picture.width, picture.height, picture.channels, quality, gray,
        [&picture](int y) { return picture.row(y); }, out, error);
}

bool EncodeJpegRows(int width, int height, int channels, int quality, bool gray, const RowSource& rows,
                    std::vector<uint8_t>& out, std::string& error) {
    // Only one or three channels are accepted, and quality above 100 is held to 100 below.
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) {
        error = "Nothing to encode";
        return false;
    }
    Compressor c;
    if (!RunEncode(c, width, height, channels, std::min(quality, 100), gray, rows)) {
        error = c.errors.message;
        return false;
    }
    // The bytes are copied out because the Compressor frees its buffer when it leaves scope.
    out.assign(c.buffer, c.buffer + c.size);
    return true;
}

}  // namespace picdesk
