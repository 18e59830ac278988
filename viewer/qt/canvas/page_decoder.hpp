// Decodes a page file into a QImage with the pixels the image file access
// library gives (LoadImageFromFile): the same type word, the same scanner
// TIFF detour, the same bilevel normalisation, through the imaging kit
// beneath that library. The kit keeps no process-wide state, so this runs on
// any thread; libpicgate's last-outcome text is never touched.
#pragma once

#include <QImage>
#include <cstdint>
#include <ios>
#include <span>
#include <string>
#include <vector>

namespace folio::view {

// The file's bytes decoded; a null image with `error` set when they are not a
// picture the library reads. `path` is only used for the scanner TIFF detour.
QImage DecodePageBytes(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The largest page file read (the kit reads at most 2 GiB as well).
inline constexpr std::streamoff kMaxPageFileBytes = std::streamoff(1) << 31;

// The whole file; false when it cannot be read or is larger than the limit.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Reads and decodes a file.
QImage DecodePageFile(const std::string& path, std::string& error);

}  // namespace folio::view
