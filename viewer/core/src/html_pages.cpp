#include "html_pages.hpp"

#include <initializer_list>

#include "folio/text.hpp"

namespace folio::viewer::detail {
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

// Each "%s" of the format in turn replaced by the next value, in one pass.
std::string Fill(const char* format, std::initializer_list<const std::string*> values) {
    std::string out;
    auto next = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's' && next != values.end()) {
            out += **next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Text mode on the original platform: every line break goes out as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::string HtmlPageBytes(const std::string& picture, const std::string& first, const std::string& previous,
                          const std::string& next, const std::string& last) {
    std::string page = kHead;
    page += Fill(kPicture, {&picture});
    page += Fill(kLinks, {&first, &previous, &next, &last});
    // The page declares gb2312; a name that GBK cannot hold stays in UTF-8.
    std::string bytes = ::folio::text::Utf8ToGbk(page).value_or(page);
    return WithCrLf(bytes);
}

}  // namespace folio::viewer::detail
