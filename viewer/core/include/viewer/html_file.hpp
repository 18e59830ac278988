// The bytes of an HTML page as the controls write it: the page declares
// gb2312, so its text goes out in GBK, each line break as CR LF. The viewer's
// saved pages and the download control's pages both go through here, so a
// page is never written in another encoding than the one it declares.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace folio::viewer {

// `head` as it stands, followed directly by `format` with each "%s" replaced
// by the next link in turn (as HtmlLink gives it) and "%%" read as "%"; then
// in GBK with CR LF.
std::string HtmlFileBytes(std::string_view head, std::string_view format,
                          std::initializer_list<std::string_view> links);

// A file name or path for an href or src: characters that GBK cannot hold (an
// emoji in a folder name, say), "%" and '"' become percent-encoded UTF-8;
// everything else stays as it is.
std::string HtmlLink(std::string_view utf8);

}  // namespace folio::viewer
