// "ImagePath" of config.ini.
#include "download/config.hpp"

#include "folio/ini.hpp"
#include "folio/paths.hpp"

namespace folio::download {
namespace {
constexpr const char* kSection = "ConfigInfo";
constexpr const char* kKey = "ImagePath";
}  // namespace

std::string DefaultImageRoot() {
    std::string home = paths::HomeFolder();
    // An empty home becomes "/", and "/home/u" becomes "/home/u/", so callers can append folder
    // names to it as a plain prefix.
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

std::string ReadImageRoot(const std::string& configPath) {
    // The file is read on each call, so a changed ImagePath takes effect at the next document.
    return ini::GetProfileString(kSection, kKey, DefaultImageRoot(), configPath);
}

bool WriteImageRoot(const std::string& configPath, const std::string& value) {
    return ini::WriteProfileString(kSection, kKey, value, configPath);
}

}  // namespace folio::download
