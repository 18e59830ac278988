// The download list: the text handed to DownloadImage names documents, each
// item followed by "~~~~"; inside an item "~~" separates folder names, and
// the text behind the last separator is the document's image number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folio::download {

inline constexpr std::string_view kItemSeparator = "~~~~";
inline constexpr std::string_view kFolderSeparator = "~~";

// Appends the items of `text` to `list`. The first separator is looked for
// from index 4, so the first item has at least four characters; later items
// may be empty. Text behind the last separator is not an item; a text of
// fewer than 4 characters adds nothing.
void AppendDownloadItems(std::string_view text, std::vector<std::string>& list);

struct DownloadItem {
    // Folder path below the download root, "/"-separated ("" for none).
    // A part "." or ".." is made harmless ("_", "__"), so an item cannot lead
    // out of the root.
    std::string folderPath;
    // Used in the request exactly as it stands.
    std::string imageNumber;
};

// "~~" and "\" become folder separators; the text behind the last one is the
// image number, the text before it the folder path.
DownloadItem SplitDownloadItem(std::string_view item);

}  // namespace folio::download
