// Document folders below the download root.
#include "download/folders.hpp"

#include <sys/stat.h>

namespace folio::download {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void CreateMissingFolders(const std::string& path) {
    size_t start = path.find('/');
    if (start == std::string::npos) return;
    // The first part stands where the drive stands: never created.
    std::string built = path.substr(0, start);
    for (++start;;) {
        const size_t end = path.find('/', start);
        if (end == std::string::npos) return;  // a last part without "/" is not created
        if (end == start) return;              // an empty part ends the walk
        built += '/';
        built.append(path, start, end - start);
        if (!IsFolder(built)) (void)mkdir(built.c_str(), 0777);
        start = end + 1;
    }
}

std::string MakeDocumentFolder(const std::string& root, const std::string& folderPath) {
    std::string folder = root + folderPath + "/";
    CreateMissingFolders(folder);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string DownloadPathOf(const std::string& documentFolder) {
    const size_t last = documentFolder.rfind('/');
    return last == std::string::npos ? std::string() : documentFolder.substr(0, last);
}

std::string LastFolderName(const std::string& documentFolder) {
    const size_t last = documentFolder.rfind('/');
    return last == std::string::npos ? documentFolder : documentFolder.substr(last + 1);
}

}  // namespace folio::download
