// Splitting the download list text into items, and an item into its folder
// path and image number.
#include "download/download_list.hpp"

#include "viewer/answer.hpp"

namespace folio::download {

void AppendDownloadItems(std::string_view text, std::vector<std::string>& list) {
    if (text.size() < 4) return;
    size_t start = 0;
    for (size_t found = text.find(kItemSeparator, 4); found != std::string_view::npos;) {
        list.emplace_back(text.substr(start, found - start));
        start = found + kItemSeparator.size();
        if (start > text.size()) break;
        found = text.find(kItemSeparator, start);
    }
}

DownloadItem SplitDownloadItem(std::string_view item) {
    std::string path;
    path.reserve(item.size());
    for (size_t i = 0; i < item.size(); ++i) {
        if (item.substr(i, kFolderSeparator.size()) == kFolderSeparator) {
            path += '/';
            i += kFolderSeparator.size() - 1;
        } else {
            path += item[i] == '\\' ? '/' : item[i];
        }
    }
    const size_t last = path.rfind('/');
    if (last == std::string::npos) return DownloadItem{"", path};

    DownloadItem result;
    result.imageNumber = path.substr(last + 1);
    // Folder names come from the web page: "." and ".." are kept from
    // climbing out of the download root. Empty names stay (they end the
    // folder creation, as written).
    std::string_view folders = std::string_view(path).substr(0, last);
    size_t begin = 0;
    while (true) {
        size_t end = folders.find('/', begin);
        std::string_view part = folders.substr(begin, end == std::string_view::npos ? end : end - begin);
        result.folderPath += part.empty() ? std::string() : viewer::SafeFileNamePart(part);
        if (end == std::string_view::npos) break;
        result.folderPath += '/';
        begin = end + 1;
    }
    return result;
}

}  // namespace folio::download
