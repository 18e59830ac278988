// JPEG decoding and encoding with libjpeg(-turbo).
#pragma once

#include <cstdint>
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

// The picture size stored in a JPEG file, without decoding it.
bool ReadJpegSize(const std::string& path, int& width, int& height, std::string& error);
bool ReadJpegSize(const std::vector<uint8_t>& file, int& width, int& height, std::string& error);
// The whole file for the two calls above and DecodeJpegMemory; "Cannot read
// PATH" when it cannot be read, is empty or is larger than a JPEG may be.
bool ReadJpegFile(const std::string& path, std::vector<uint8_t>& file, std::string& error);

// Decodes a JPEG file. False with the decoder's message in `error` when the
// file cannot be read, is no JPEG, or is larger than kMaxRasterPixels.
bool DecodeJpegFile(const std::string& path, const JpegDecodeOptions& options, Raster& out,
                    std::string& error);
// The same from the file's bytes; `out`'s storage is reused when large enough.
bool DecodeJpegMemory(const std::vector<uint8_t>& file, const JpegDecodeOptions& options, Raster& out,
                      std::string& error);

// Encodes a baseline JPEG with libjpeg's standard quality scale (0 acts as 1,
// above 100 as 100); `gray` writes a single-channel file.
bool EncodeJpeg(const Raster& picture, int quality, bool gray, std::vector<uint8_t>& out, std::string& error);

// Writes bytes to a file, replacing it. False when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes);

}  // namespace picdesk
