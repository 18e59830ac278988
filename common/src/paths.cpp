/*
 * Builds and locates the folders the program works in: joining and splitting slash paths, the
 * home, cache, temp and per-user data folders, and the folder of a loaded library. ModuleFolder
 * decides where a module keeps its files. FOLIO_HOME wins; an installed build uses the per-user
 * data folder seeded from the installed data. A run from the build tree uses the library's own
 * folder when it is writable, and otherwise uses the per-user folder seeded with the named files.
 * Seeding writes through a uniquely named temp file and a rename, and skips targets that already
 * exist. FOLIO_BUILD_TREE_FOLDER and FOLIO_DATA_FROM_LIBDIR must be defined by the build.
 */
#include "folio/paths.hpp"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace folio::paths {
namespace fs = std::filesystem;

// Trailing slashes of a are trimmed, except a lone "/", and so are leading slashes of b, so that
// one slash joins them: Join("/a//", "/b") gives "/a/b" and Join("/", "x") gives "/x". If either
// side ends up empty, the other is returned as trimmed.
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
    // A slash at position 0 keeps the root: Folder("/x") gives "/", while Folder("x") gives an
    // empty string.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string FileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string HomeFolder() {
    // HOME is used only when set and non-empty; otherwise the passwd entry for the real user is
    // used, and "/" is the last resort.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success means the folder exists afterwards, so a folder that already existed counts as
    // success.
    return fs::is_directory(path, ec);
}

// dladdr names the file of the loaded module that holds the address, and canonical resolves links
// so the result can be compared as a path. If that fails, the folder of the running executable is
// used, and "." is the last resort.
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

// Set by the build: its own bin/ folder, and the way from the installed
// library folder to the installed read-only data.
#ifndef FOLIO_BUILD_TREE_FOLDER
#error "FOLIO_BUILD_TREE_FOLDER names the build's bin/ folder"
#endif
#ifndef FOLIO_DATA_FROM_LIBDIR
#error "FOLIO_DATA_FROM_LIBDIR is the installed data folder relative to the library folder"
#endif

namespace {

// Uses the address of a function defined in this file, so the result is the folder of the module
// this code is linked into.
std::string CoreLibraryFolder() { return LibraryFolder(reinterpret_cast<const void*>(&RunsFromBuildTree)); }

void CopyWhole(const fs::path& source, const fs::path& target) {
    // The temp file is created beside the target, so the rename stays within one folder; its name
    // starts with a dot.
    auto partial =
        MakeUniqueTempFile(target.parent_path().string(), "." + target.filename().string() + ".seed-", "");
    if (!partial) return;
    std::error_code ec;
    // The target is checked again just before the rename. The remove below deletes the partial
    // copy whenever no rename took place.
    if (fs::copy_file(source, *partial, fs::copy_options::overwrite_existing, ec) && !fs::exists(target, ec))
        fs::rename(*partial, target, ec);
    fs::remove(*partial, ec);
}

}  // namespace

bool RunsFromBuildTree() {
    std::error_code ec;
    fs::path buildTree = fs::canonical(FOLIO_BUILD_TREE_FOLDER, ec);
    // The installed layout is assumed whenever the build folder cannot be resolved, for example
    // when it no longer exists.
    return !ec && buildTree == fs::path(CoreLibraryFolder());
}

std::string InstalledDataFolder() {
    // lexically_normal folds ".." parts of the relative path without touching the filesystem.
    return (fs::path(CoreLibraryFolder()) / FOLIO_DATA_FROM_LIBDIR).lexically_normal().string();
}

std::string UserWorkingFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path; otherwise ~/.local/share/folio is
    // used.
    std::string folder = (dataHome != nullptr && *dataHome == '/') ? Join(dataHome, "folio")
                                                                   : Join(HomeFolder(), ".local/share/folio");
    MakeFolders(folder);
    return folder;
}

// Copies regular files from `from` into `to` only where no file of that name exists yet. With a
// names list only those names are tried; with an empty list every entry of the folder is tried.
// Errors end the walk without being reported.
void SeedFolder(const std::string& from, const std::string& to, std::initializer_list<const char*> names) {
    std::error_code ec;
    auto seed = [&](const fs::path& source) {
        fs::path target = fs::path(to) / source.filename();
        if (fs::is_regular_file(source, ec) && !fs::exists(target, ec)) CopyWhole(source, target);
    };
    if (names.size() > 0) {
        for (const char* name : names) seed(fs::path(from) / name);
        return;
    }
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) seed(it->path());
}

std::string ModuleFolder(const void* addressInModule, std::initializer_list<const char*> seedFiles) {
    // FOLIO_HOME is returned exactly as given, without creating or seeding it.
    if (const char* home = std::getenv("FOLIO_HOME"); home != nullptr && *home != '\0') return home;
    if (!RunsFromBuildTree()) {
        std::string folder = UserWorkingFolder();
        SeedFolder(InstalledDataFolder(), folder);
        return folder;
    }
    std::string libraryFolder = LibraryFolder(addressInModule);
    // access checks write permission for the real user id.
    if (access(libraryFolder.c_str(), W_OK) == 0) return libraryFolder;
    std::string folder = UserWorkingFolder();
    // When no seed files are named, a build-tree run falls back to an unseeded user folder.
    if (seedFiles.size() > 0) SeedFolder(libraryFolder, folder, seedFiles);
    return folder;
}

std::string UserTempFolder() {
    // TMPDIR is used only when it is an absolute path.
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
    // mkstemps replaces the six X's in place and creates the file exclusively; the suffix length
    // tells it where the X's end. The descriptor is closed at once, and the empty file stays for
    // the caller to use and remove.
    int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return std::nullopt;
    close(fd);
    return pattern;
}

TempFile::~TempFile() {
    // Removes the file only when a path is held; a failed unlink is ignored.
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace folio::paths
