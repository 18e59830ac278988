// Links that open records from a web page or a mail: "folioview:IMAGE_NUMBER"
// and "foliofetch:LIST". A link names records and nothing else: its text is
// percent-decoded and must then be a plain image number (or a download list
// of plain folder names and image numbers), so it can never become an
// option, a path or a server address of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folio::links {

inline constexpr std::string_view kViewerScheme = "folioview";
inline constexpr std::string_view kFetchScheme = "foliofetch";

// Longest link taken (raw text), longest image number and folder name.
inline constexpr std::size_t kMaxLinkLength = 4096;
inline constexpr std::size_t kMaxImageNumberLength = 64;
inline constexpr std::size_t kMaxFolderNameLength = 128;

// What a link gave: the image number (or download list), or why it was refused.
struct LinkResult {
    bool ok = false;
    std::string value;
    std::string error;
};

// "%XX" (two hex digits) becomes its byte, everything else stays; nullopt for
// a "%" without two hex digits behind it.
std::optional<std::string> PercentDecode(std::string_view text);

// 1 to 64 ASCII letters, digits, '_' and '-', not starting with '-'.
bool IsPlainImageNumber(std::string_view text);

// 1 to 128 bytes of ASCII letters, digits, '_' and '-' or whole UTF-8
// characters beyond ASCII (folder names such as "2009" or "南京").
bool IsPlainFolderName(std::string_view text);

// "folioview:N", "folioview://N" or "folioview://N/" (scheme in any case)
// -> the image number N.
LinkResult ParseViewerLink(std::string_view link);

// "foliofetch:LIST" -> the download list: folder names and image numbers
// joined by "~~", items ended by "~~~~"; every item ends in an image number.
LinkResult ParseFetchLink(std::string_view link);

}  // namespace folio::links
