// JPEG through libjpeg-turbo. Reads gray (8-bit with the gray ramp), colour
// (24-bit) and CMYK/YCCK (turned into 24-bit); resolution from the JFIF
// header. Writes gray-palette pictures as grayscale JPEG and everything else
// as colour, at the quality of the settings, with the resolution in JFIF.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <cmath>
#include <memory>

#include "codec_support.hpp"

namespace imagekit {
namespace {

// libjpeg's own allocations stay below this; a larger need fails cleanly.
constexpr long kMaxJpegMemory = 1024L * 1024 * 1024;
// One bit per 64-pixel block means one byte covers at most 8 blocks. Example: a 1,000-byte Huffman
// file allows 512,000 pixels, so a 1000 × 600 header is rejected as truncated.
constexpr uint64_t kMaxPixelsPerByte = 8 * 64;
constexpr JDIMENSION kRowsPerCall = 16;  // one MCU row of 2 × 2 subsampled data

// pub must stay the first member, because libjpeg hands back the jpeg_error_mgr pointer and
// OnError casts it to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit handler. The message is formatted into the manager, then control
// jumps back to the setjmp in Decode or Encode, which destroys the object and reports the text.
// This handler must not return to libjpeg.
void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr, int) {}  // warnings on damaged data are not shown

std::string JpegErrorText(const char* message, bool decoding) {
    std::string text = decoding ? "cannot read the JPEG file: " : "cannot write the JPEG file: ";
    return text + message;
}

// Unit 1 is dots per inch and unit 2 dots per centimetre; unit 0 (aspect ratio only) and any other
// unit give 0. Example: 118 per cm is 299.72, which rounds to 300.
int DensityToDpi(int unit, int density) {
    if (unit == 1) return density;
    if (unit == 2) return int(std::lround(density * 2.54));
    return 0;
}

class JpegCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatJpeg; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{0xFF, 0xD8, 0xFF}, 3}};
        return kSignatures;
    }

    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        // Only the FF D8 start marker and a length of at least three bytes are checked; a damaged
        // body is found by Decode.
        if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8) {
            error = "not a JPEG file";
            return 0;
        }
        return 1;
    }

    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        if (frame != 0) return error = errors::kNoFrame, false;
        jpeg_decompress_struct cinfo{};
        ErrorManager err{};
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = OnError;
        err.pub.emit_message = OnMessage;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            error = JpegErrorText(err.message, true);
            return false;
        }
        jpeg_create_decompress(&cinfo);
        // Caps libjpeg's memory manager for this object. It is set right after creation so it
        // covers every later allocation.
        cinfo.mem->max_memory_to_use = kMaxJpegMemory;
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        // Header errors, like all later libjpeg errors, arrive through the setjmp above rather
        // than as return values.
        jpeg_read_header(&cinfo, TRUE);
        // Finishing happens only on success. When DecodeBody refuses the picture, the object is
        // destroyed without reading the rest.
        bool ok = DecodeBody(cinfo, file.size(), p, error);
        if (ok) {
            jpeg_finish_decompress(&cinfo);
        }
        jpeg_destroy_decompress(&cinfo);
        return ok;
    }

    bool Encode(const Picture& p, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        if (p.bitCount != 1 && p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24)
            return error = errors::kBadDepth, false;
        if (p.width > JPEG_MAX_DIMENSION || p.height > JPEG_MAX_DIMENSION)
            return error = "image too large for a JPEG file", false;
        // Only a non-24-bit picture with a palette that HasGrayPalette accepts becomes a
        // one-component JPEG.
        bool gray = p.bitCount != 24 && HasGrayPalette(p);
        std::vector<uint8_t> line(size_t(p.width) * 3);
        jpeg_compress_struct cinfo{};
        ErrorManager err{};
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = OnError;
        err.pub.emit_message = OnMessage;
        if (setjmp(err.jump)) {
            jpeg_destroy_compress(&cinfo);
            // jpeg_mem_dest may already have allocated buffer before the error, so it is freed
            // here too.
            std::free(buffer);
            error = JpegErrorText(err.message, false);
            return false;
        }
        jpeg_create_compress(&cinfo);
        // jpeg_mem_dest allocates and grows buffer with malloc, which is why it is released with
        // std::free.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(p.width);
        cinfo.image_height = JDIMENSION(p.height);
        cinfo.input_components = gray ? 1 : 3;
        // JCS_EXT_BGR lets libjpeg-turbo take the picture's B, G, R bytes directly.
        cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        // Quality above 100 is capped at 100.
        jpeg_set_quality(&cinfo, std::min<int>(settings.jpegQuality, 100), TRUE);
        // Resolution is written in dots per inch only when both values fit JFIF's 16-bit fields;
        // otherwise the values from jpeg_set_defaults stay.
        if (p.xDpi > 0 && p.yDpi > 0 && p.xDpi <= 65535 && p.yDpi <= 65535) {
            cinfo.density_unit = 1;
            cinfo.X_density = UINT16(p.xDpi);
            cinfo.Y_density = UINT16(p.yDpi);
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            int32_t fromBottom = p.height - 1 - int32_t(cinfo.next_scanline);
            JSAMPROW row;
            // 24-bit rows are handed to libjpeg in place, up to 16 at a time in top-down order,
            // with fromBottom − i walking down the bottom-up picture. Rows of other depths are
            // converted one at a time into line.
            if (p.bitCount == 24) {
                JSAMPROW rows[kRowsPerCall];
                JDIMENSION count =
                    std::min<JDIMENSION>(kRowsPerCall, cinfo.image_height - cinfo.next_scanline);
                for (JDIMENSION i = 0; i < count; ++i)
                    rows[i] = const_cast<JSAMPROW>(p.row(fromBottom - int32_t(i)));
                // next_scanline advances by the rows actually written, so count is recomputed on
                // every pass.
                jpeg_write_scanlines(&cinfo, rows, count);
                continue;
            } else {
                if (gray)
                    RowToGray(p, fromBottom, line.data());
                else
                    RowToBgr(p, fromBottom, line.data());
                row = line.data();
            }
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // Copied only after jpeg_finish_compress has flushed the last bytes into buffer.
        out.assign(buffer, buffer + size);
        std::free(buffer);
        return true;
    }

  private:
    static bool DecodeBody(jpeg_decompress_struct& cinfo, uint64_t fileSize, Picture& p, std::string& error) {
        // libjpeg delivers YCCK as CMYK, and both are turned into BGR below. Other data with more
        // than one component is asked for as BGR.
        bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        bool gray = cinfo.num_components == 1;
        if (cmyk)
            cinfo.out_color_space = JCS_CMYK;
        else if (gray)
            cinfo.out_color_space = JCS_GRAYSCALE;
        else
            cinfo.out_color_space = JCS_EXT_BGR;
        // Checked after the header but before allocation and jpeg_start_decompress, so an
        // oversized picture costs no memory.
        if (uint64_t(cinfo.image_width) * cinfo.image_height > PixelLimit())
            return error = errors::kTooLarge, false;
        // Huffman coding spends at least one bit on every 8 × 8 block of the
        // full-resolution component: a picture larger than that is not in the file.
        if (!cinfo.arith_code &&
            uint64_t(cinfo.image_width) * cinfo.image_height > fileSize * kMaxPixelsPerByte)
            return error = errors::kTruncated, false;
        // Gray data gets an 8-bit picture with a ramp palette; colour and CMYK get 24-bit.
        if (!p.Allocate(int32_t(cinfo.image_width), int32_t(cinfo.image_height), gray ? 8 : 24, error))
            return false;
        if (gray) SetGrayRamp(p);
        if (cinfo.saw_JFIF_marker) {
            p.xDpi = DensityToDpi(cinfo.density_unit, cinfo.X_density);
            p.yDpi = DensityToDpi(cinfo.density_unit, cinfo.Y_density);
        }
        jpeg_start_decompress(&cinfo);
        // From libjpeg's pool, so that an error jump leaks nothing.
        JSAMPARRAY cmykLine = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                JPOOL_IMAGE, cinfo.output_width * 4, 1)
                                   : nullptr;
        while (cinfo.output_scanline < cinfo.output_height) {
            if (!cmyk) {
                // Straight into the picture's rows, several at a time (an MCU row).
                JSAMPROW rows[kRowsPerCall];
                JDIMENSION count =
                    std::min<JDIMENSION>(kRowsPerCall, cinfo.output_height - cinfo.output_scanline);
                // jpeg_read_scanlines may return fewer rows than asked. output_scanline counts
                // only the rows read, so any row not yet filled is asked for again on the next
                // pass.
                for (JDIMENSION i = 0; i < count; ++i)
                    rows[i] = p.row(p.height - 1 - int32_t(cinfo.output_scanline + i));
                jpeg_read_scanlines(&cinfo, rows, count);
                continue;
            }
            uint8_t* dst = p.row(p.height - 1 - int32_t(cinfo.output_scanline));
            JSAMPROW row = cmykLine[0];
            jpeg_read_scanlines(&cinfo, &row, 1);
            {
                // Adobe writes CMYK JPEG inverted: each stored value is 255 − ink.
                bool inverted = cinfo.saw_Adobe_marker;
                for (int32_t x = 0; x < p.width; ++x) {
                    const uint8_t* s = cmykLine[0] + 4 * x;
                    int c = s[0], m = s[1], y = s[2], k = s[3];
                    // After this step every value is 255 − ink whatever the source, so 255 means
                    // no ink.
                    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                    // Each channel is (255 − colour ink)·(255 − black) / 255, rounded; yellow
                    // gives blue and cyan gives red. Example: c = 128 and k = 255 give red
                    // (128·255 + 127) / 255 = 128.
                    dst[3 * x] = uint8_t((y * k + 127) / 255);
                    dst[3 * x + 1] = uint8_t((m * k + 127) / 255);
                    dst[3 * x + 2] = uint8_t((c * k + 127) / 255);
                }
            }
        }
        return true;
    }
};

}  // namespace

const Codec& JpegCodec() {
    // Built once on first call and shared; each call creates its own libjpeg object on the stack.
    static const JpegCodecImpl codec;
    return codec;
}

}  // namespace imagekit
