/*
 * Builds the bytes of a GBK HTML page that shows one picture with four navigation links. The fixed
 * head, picture and link texts are joined, and each "%s" is replaced by a link made GBK-safe. The
 * page is then converted from UTF-8 to GBK. If that fails, every character GBK cannot hold is
 * first rewritten as a numeric character reference. Finally every line feed becomes CR LF.
 */
#include "html_pages.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "folio/text.hpp"
#include "viewer/html_file.hpp"

namespace folio::viewer {
namespace {

constexpr const char* kHead =
    "<html>\n<head>\n<title>查看图片</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=gb2312\">\n                  \t  </head>\n<body leftmargin=\"0\" topmargin=\"0\">\n<table "
    "width=400 "
    "border=0 align=center cellpadding=0 cellspacing=0>\n  <tr>\n    \t\t\t\t\t  <td width=\"400\" height=50 "
    "valign=\"top\" colspan=4>\n    </td>\n  </tr>\n  <tr>\n    <td width=\"400\" valign=\"top\" colspan=4>";

constexpr const char* kPicture =
    "\n      <img border=\"0\" src=\"%s\">\n    \t     \t\t\t\t </td>\n  </tr>\n  <tr>\n    <td "
    "width=\"400\" "
    "height=20 valign=\"top\" colspan=4>\n    </td>\n  </tr>\n  <tr>";

// Links to the first, previous, next and last page, in this order.
constexpr const char* kLinks =
    "    <td width=\"100\" valign=\"top\">\n      <div align=center><a href=\"%s\">首页</a></div>\n    "
    "</td>\n    \t\t\t\t\t\t<td width=\"100\" valign=\"top\">\n      <div align=center><a "
    "href=\"%s\">上一页</a></div>\n    </td>\n\t\t\t\t\t\t<td width=\"100\" valign=\"top\">\n      <div "
    "align=center><a href=\"%s\">下一页</a></div>\n    </td>\n\t\t\t\t\t\t<td width=\"100\" "
    "valign=\"top\">\n      <div align=center><a href=\"%s\">末页</a></div>\n    </td>\n  "
    "\t\t\t\t\t\t</tr>\n</table>\n</body>\n</html>";

// Each character that GBK cannot hold as "&#N;" (text and attribute values).
std::string WithCharacterReferences(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The byte length comes from the UTF-8 lead byte. A stray continuation byte (0x80 to 0xBF)
        // is taken on its own, and a sequence cut off by the end of the text is shortened.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, utf8.size() - i);
        std::string_view character = utf8.substr(i, length);
        i += length;
        if (::folio::text::Utf8ToGbk(character)) {
            out += character;
            continue;
        }
        // The lead byte keeps its low 7 - length bits, and each further byte adds 6 bits. For
        // example, bytes E2 82 AC give 0x2 << 12 | 0x02 << 6 | 0x2C = 8364, written as "&#8364;".
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
        out += "&#" + std::to_string(code) + ";";
    }
    return out;
}

}  // namespace

std::string HtmlLink(std::string_view utf8) { return ::folio::text::GbkSafeLink(utf8); }

std::string HtmlFileBytes(std::string_view head, std::string_view format,
                          std::initializer_list<std::string_view> links) {
    std::string page(head);
    auto next = links.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Each "%s" takes the next link in order. Once the links run out, any further "%s" is
        // copied literally, and "%%" becomes a single "%".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != links.end()) {
            page += HtmlLink(*next++);
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            page += '%';
            ++i;
        } else {
            page += format[i];
        }
    }
    // Links are GBK-safe now; a fixed text that GBK cannot hold goes out as
    // character references rather than in another encoding.
    std::optional<std::string> gbk = ::folio::text::Utf8ToGbk(page);
    // The second attempt runs on the whole page, so characters that GBK can hold are still passed
    // through as they are.
    if (!gbk) gbk = ::folio::text::Utf8ToGbk(WithCharacterReferences(page));
    // Text mode on the original platform: every line break goes out as CR LF.
    std::string out;
    out.reserve(gbk->size() + gbk->size() / 16);
    for (char c : *gbk) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

namespace detail {

std::string HtmlPageBytes(const std::string& picture, const std::string& first, const std::string& previous,
                          const std::string& next, const std::string& last) {
    // The picture fills the single "%s" of kPicture, and the other four fill kLinks in the order
    // first, previous, next, last.
    return HtmlFileBytes(kHead, std::string(kPicture) + kLinks, {picture, first, previous, next, last});
}

}  // namespace detail
}  // namespace folio::viewer
