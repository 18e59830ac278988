// The HTML page written beside each saved picture: three texts, declared as
// gb2312, written in GBK with CR LF line ends.
#pragma once

#include <string>

namespace folio::viewer::detail {

// The page's bytes as they go into the file.
std::string HtmlPageBytes(const std::string& picture, const std::string& first, const std::string& previous,
                          const std::string& next, const std::string& last);

}  // namespace folio::viewer::detail
