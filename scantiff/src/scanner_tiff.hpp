// Scanner TIFF layout: a fixed 768-byte little-endian TIFF header whose one
// strip is a whole JFIF file, and the scans that find and size that JPEG.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace scanwrap {

inline constexpr size_t kHeaderSize = 768;
inline constexpr size_t kSignatureWindow = 1000;
inline constexpr size_t kFrameScanLimit = 2000;

// Offset of "JFIF" within the search range of a file of `fileSize` bytes
// whose first bytes are `head`; nullopt when it is not there.
std::optional<size_t> FindSignature(std::span<const uint8_t> head, uint64_t fileSize);

struct FrameSize {
    int width = -1;
    int height = -1;
};

// Walks the JPEG marker bytes up to the start of scan. nullopt when the scan
// fails; a frame size of -1 when no baseline 8-bit frame came before the scan.
std::optional<FrameSize> ScanFrameSize(std::span<const uint8_t> jpeg);

// The header for a picture of width × height whose JPEG data is jpegLength
// bytes long, stamped with the given local time.
std::array<uint8_t, kHeaderSize> BuildHeader(uint32_t width, uint32_t height, uint32_t jpegLength,
                                             const std::tm& localTime);

}  // namespace scanwrap
