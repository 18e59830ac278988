#include "folio/paths.hpp"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace folio::paths {
namespace fs = std::filesystem;

std::string Join(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == '/' && a.size() > 1) a.remove_suffix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    if (out.back() != '/') out += '/';
    out += b;
    return out;
}

std::string Folder(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string FileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

std::string LibraryFolder(const void* addressInModule) {
    Dl_info info{};
    if (addressInModule != nullptr && dladdr(addressInModule, &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        fs::path file = fs::canonical(info.dli_fname, ec);
        if (!ec) return file.parent_path().string();
    }
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

std::string ModuleFolder(const void* addressInModule, std::initializer_list<const char*> seedFiles) {
    if (const char* home = std::getenv("FOLIO_HOME"); home != nullptr && *home != '\0') return home;
    std::string libraryFolder = LibraryFolder(addressInModule);
    if (access(libraryFolder.c_str(), W_OK) == 0) return libraryFolder;

    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string folder = (dataHome != nullptr && *dataHome == '/') ? Join(dataHome, "folio")
                                                                   : Join(HomeFolder(), ".local/share/folio");
    MakeFolders(folder);
    for (const char* name : seedFiles) {
        std::error_code ec;
        fs::path target = fs::path(folder) / name;
        if (!fs::exists(target, ec)) fs::copy_file(fs::path(libraryFolder) / name, target, ec);
    }
    return folder;
}

std::string UserTempFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') return tmp;
    return "/tmp";
}

std::string UserCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    std::string folder = (cacheHome != nullptr && *cacheHome == '/') ? Join(cacheHome, "folio")
                                                                     : Join(HomeFolder(), ".cache/folio");
    MakeFolders(folder);
    return folder;
}

std::optional<std::string> MakeUniqueTempFile(std::string_view folder, std::string_view prefix,
                                              std::string_view suffix) {
    std::string pattern = Join(folder, std::string(prefix) + "XXXXXX" + std::string(suffix));
    int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return std::nullopt;
    close(fd);
    return pattern;
}

TempFile::~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace folio::paths
