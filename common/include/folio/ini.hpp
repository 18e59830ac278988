// Profile strings: INI files of "[section]" headers and "key=value" lines.
// Sections and keys match without regard to letter case; blanks around keys
// and values are ignored, and one pair of enclosing quotes is dropped from a
// value. Writing changes only the line it must: every other line, comments and
// line ends (LF or CR LF) included, is kept byte for byte. Files are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace folio::ini {

// The buffer of the classic interface: 259 characters and a NUL.
inline constexpr size_t kDefaultBufferSize = 260;

// The value of key in section, or `fallback` when the file, section or key is
// missing. The result holds at most bufferSize - 1 bytes (cut at a character
// boundary). bufferSize 0 gives "".
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view fallback,
                             const std::string& path, size_t bufferSize = kDefaultBufferSize);

// The same lookup on INI text already in memory.
std::string GetProfileStringFromText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view fallback, size_t bufferSize = kDefaultBufferSize);

// The value read as a number the way C's atoi reads it (leading blanks, a
// sign, digits; anything else ends it); `fallback` when the key is missing.
int GetProfileInt(std::string_view section, std::string_view key, int fallback, const std::string& path);

// Sets key=value in section, creating the file and the section when missing.
// The file is replaced atomically (written beside it, then renamed).
// Returns false when the file cannot be read or written.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);

// The text that WriteProfileString would store, for the given old text.
std::string WriteProfileStringToText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value);

}  // namespace folio::ini
