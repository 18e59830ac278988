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

// GBK text as UTF-8, every byte sequence that is not GBK (and a sequence cut
// short at the end) replaced by `replacement`. For texts that come from the
// image server and end up in file names.
std::string GbkToUtf8Replacing(std::string_view gbk, char replacement = '_');

// UTF-8 text for a link (href, src) in a page that declares gb2312: every
// character that GBK cannot hold, and "%" and '"', written as percent-encoded
// UTF-8 bytes; everything else as it stands. The result converts to GBK.
std::string GbkSafeLink(std::string_view utf8);

// At most maxBytes bytes of s, never cutting a UTF-8 sequence in two.
std::string TruncateUtf8(std::string_view s, size_t maxBytes);

}  // namespace folio::text
