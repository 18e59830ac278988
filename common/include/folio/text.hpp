// Text helpers: UTF-8 in memory; GBK for the files that declare gb2312.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folio::text {

// Conversions through iconv; nullopt when the input holds a sequence that the
// other side cannot represent or is not valid in its own encoding.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
std::optional<std::string> GbkToUtf8(std::string_view gbk);

// At most maxBytes bytes of s, never cutting a UTF-8 sequence in two.
std::string TruncateUtf8(std::string_view s, size_t maxBytes);

}  // namespace folio::text
