/*
 * Maps page-given paths, relative to a home folder canonicalised once, onto real folders. Every
 * part must pass IsPlainFolderName, and once links are resolved the result must still be a
 * directory inside home. List and Make both go through Resolve first, so they act only on folders
 * it accepts.
 */
#include "home_folders.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace folio::bridge {
namespace {

constexpr size_t kMaxListed = 2000;

bool Inside(const fs::path& path, const fs::path& root) {
    // Compares path elements, not characters: with home /home/u, /home/u2/x differs at "u2" and is
    // outside, while /home/u/x matches all of home's elements and is inside.
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || name[0] == '.') return false;
    // Bytes from 0x80 up pass, so UTF-8 names are kept.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

HomeFolders::HomeFolders(std::string home) {
    std::error_code ec;
    fs::path canonical = fs::canonical(home, ec);
    // If canonical fails, the given string is kept as it is.
    home_ = ec ? home : canonical.string();
}

std::optional<std::string> HomeFolders::Resolve(const std::string& relative) const {
    fs::path path = home_;
    size_t start = 0;
    // Splits on "/". An empty relative skips the loop and names home, while "a//b" or a trailing
    // "/" gives an empty part and fails.
    while (!relative.empty() && start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsPlainFolderName(part)) return std::nullopt;
        path /= part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::error_code ec;
    // canonical follows links, so the Inside check sees where a link really leads.
    fs::path canonical = fs::canonical(path, ec);
    if (ec || !fs::is_directory(canonical, ec) || !Inside(canonical, fs::path(home_))) return std::nullopt;
    return canonical.string();
}

std::optional<std::vector<std::string>> HomeFolders::List(const std::string& relative) const {
    std::optional<std::string> folder = Resolve(relative);
    if (!folder) return std::nullopt;
    std::vector<std::string> names;
    std::error_code ec;
    // The cap counts entries kept, in directory order and before sorting, so a large folder lists
    // whichever 2000 come first, not the first 2000 by name.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end && names.size() < kMaxListed;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (IsPlainFolderName(name) && it->is_directory(typeError)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HomeFolders::Make(const std::string& relative, const std::string& name) const {
    std::optional<std::string> folder = Resolve(relative);
    if (!folder || !IsPlainFolderName(name)) return false;
    std::error_code ec;
    // create_directory reports no error for an existing directory, so Make is also true for a
    // folder already there. Resolving the new path again confirms it is a directory inside home.
    fs::create_directory(fs::path(*folder) / name, ec);
    return !ec && Resolve(relative.empty() ? name : relative + "/" + name).has_value();
}

}  // namespace folio::bridge
