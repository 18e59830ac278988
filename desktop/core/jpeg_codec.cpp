// libjpeg reports fatal errors through error_exit; ours jumps back to the
// call with setjmp, so every decoder and encoder error becomes a result.
// Between setjmp and the jump only plain data and objects that live outside
// the guarded function are touched.
#include "jpeg_codec.hpp"

#include "folio/files.hpp"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace picdesk {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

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
    if (minWidth <= 0 && minHeight <= 0) return 8;
    for (unsigned n = 1; n < 8; ++n) {
        uint64_t w = (uint64_t(info.image_width) * n + 7) / 8;
        uint64_t h = (uint64_t(info.image_height) * n + 7) / 8;
        if (w >= uint64_t(std::max(minWidth, 1)) && h >= uint64_t(std::max(minHeight, 1))) return n;
    }
    return 8;
}

// Runs the decoder; false when it jumped out with an error. Keeps to plain
// data so the jump leaves nothing half-built.
bool RunDecode(Decompressor& d, const uint8_t* data, size_t size, const JpegDecodeOptions& options,
               Raster& out, bool& tooLarge) {
    if (setjmp(d.errors.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    d.info.scale_num = ChooseScale(d.info, options.minWidth, options.minHeight);
    d.info.scale_denom = 8;
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.info.out_color_space = JCS_CMYK;
    else
        d.info.out_color_space = options.gray ? JCS_GRAYSCALE : JCS_RGB;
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

bool RunEncode(Compressor& c, const Raster& picture, int quality, bool gray) {
    if (setjmp(c.errors.jump) != 0) return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = JDIMENSION(picture.width);
    c.info.image_height = JDIMENSION(picture.height);
    c.info.input_components = picture.channels;
    c.info.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.info);
    if (gray && picture.channels != 1) jpeg_set_colorspace(&c.info, JCS_GRAYSCALE);
    // libjpeg's scale: 0 and below act as 1; baseline tables only.
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.row(int(c.info.next_scanline)));
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    return folio::files::ReadWholeFile(path, bytes, maxBytes) == folio::files::ReadResult::kRead;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return folio::files::WriteWholeFile(path, bytes.data(), bytes.size()) ==
           folio::files::WriteResult::kWritten;
}

bool DecodeJpegMemory(const std::vector<uint8_t>& file, const JpegDecodeOptions& options, Raster& out,
                      std::string& error) {
    if (file.empty()) {
        error = "Empty input file";
        return false;
    }
    Decompressor d;
    bool tooLarge = false;
    // `out` keeps its storage for the new picture.
    if (!RunDecode(d, file.data(), file.size(), options, out, tooLarge)) {
        error = tooLarge ? "Picture too large" : d.errors.message;
        out = Raster{};
        return false;
    }
    if (out.channels == 4) CmykToOutput(out, options.gray);
    return true;
}

bool DecodeJpegFile(const std::string& path, const JpegDecodeOptions& options, Raster& out,
                    std::string& error) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file, kMaxJpegFileBytes)) {
        error = "Cannot read " + path;
        return false;
    }
    return DecodeJpegMemory(file, options, out, error);
}

bool ReadJpegSize(const std::string& path, int& width, int& height, std::string& error) {
    std::vector<uint8_t> file;
    if (!ReadJpegFile(path, file, error)) return false;
    return ReadJpegSize(file, width, height, error);
}

bool ReadJpegFile(const std::string& path, std::vector<uint8_t>& file, std::string& error) {
    if (!ReadWholeFile(path, file, kMaxJpegFileBytes) || file.empty()) {
        error = "Cannot read " + path;
        return false;
    }
    return true;
}

bool ReadJpegSize(const std::vector<uint8_t>& file, int& width, int& height, std::string& error) {
    if (file.empty()) {
        error = "Empty input file";
        return false;
    }
    Decompressor d;
    if (setjmp(d.errors.jump) != 0) {
        error = d.errors.message;
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d.info, TRUE);
    width = int(d.info.image_width);
    height = int(d.info.image_height);
    return true;
}

bool EncodeJpeg(const Raster& picture, int quality, bool gray, std::vector<uint8_t>& out,
                std::string& error) {
    if (picture.width <= 0 || picture.height <= 0 || (picture.channels != 1 && picture.channels != 3)) {
        error = "Nothing to encode";
        return false;
    }
    Compressor c;
    if (!RunEncode(c, picture, std::min(quality, 100), gray)) {
        error = c.errors.message;
        return false;
    }
    out.assign(c.buffer, c.buffer + c.size);
    return true;
}

}  // namespace picdesk
