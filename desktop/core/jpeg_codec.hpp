// JPEG decoding and encoding with libjpeg(-turbo).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster.hpp"

namespace picdesk {

struct JpegDecodeOptions {
    // The smallest size the caller will draw from: the decoder may shrink the
    // picture in its DCT stage (by 1/8 steps) as long as both sides stay at
    // least this large. 0 asks for the full size.
    int minWidth = 0;
    int minHeight = 0;
    // Decode to one gray channel instead of red, green, blue.
    bool gray = false;
};

// The largest JPEG file any step reads.
inline constexpr uint64_t kMaxJpegFileBytes = 512ull << 20;

// Decodes a JPEG file. False with the decoder's message in `error` when the
// file cannot be read, is no JPEG, or is larger than kMaxRasterPixels.
bool DecodeJpegFile(const std::string& path, const JpegDecodeOptions& options, Raster& out,
                    std::string& error);
// Where the decoder reads a JPEG file from: its bytes in memory, or an open
// file read piece by piece through a reused buffer, so the whole file is
// never held.
struct JpegInput {
    const uint8_t* bytes = nullptr;  // in memory: `size` bytes
    size_t size = 0;
    int fd = -1;                            // else this open file...
    std::vector<uint8_t>* chunk = nullptr;  // ...through this buffer
    std::string readError;                  // the message when the file cannot be read
};

// The decode options for a picture, chosen once its stored size is known.
using DecodeOptionsFor = std::function<JpegDecodeOptions(int width, int height)>;

// Decodes a JPEG with options chosen from its stored size (read once, with
// the picture). False with the decoder's message, "Picture too large", or the
// input's read error; `out`'s storage is reused when large enough.
bool DecodeJpeg(const JpegInput& input, const DecodeOptionsFor& optionsFor, Raster& out, std::string& error);

// The same from the file's bytes; `out`'s storage is reused when large enough.
bool DecodeJpegMemory(const std::vector<uint8_t>& file, const JpegDecodeOptions& options, Raster& out,
                      std::string& error);

// Encodes a baseline JPEG with libjpeg's standard quality scale (0 acts as 1,
// above 100 as 100); `gray` writes a single-channel file.
bool EncodeJpeg(const Raster& picture, int quality, bool gray, std::vector<uint8_t>& out, std::string& error);

// The rows of a picture to encode, asked for top to bottom: row `y`, width x
// channels bytes, valid until the next call.
using RowSource = std::function<const uint8_t*(int y)>;

// The same from rows made as the encoder asks for them (1 or 3 channels).
bool EncodeJpegRows(int width, int height, int channels, int quality, bool gray, const RowSource& rows,
                    std::vector<uint8_t>& out, std::string& error);

// Writes bytes to a file, replacing it. False when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes);

}  // namespace picdesk
