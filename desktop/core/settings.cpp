/*
 * Reads and writes the desktop tool's settings as an INI file with a PIC and a PDF section through
 * folio::ini, and parses number fields typed into the windows. LoadSettings reads each key on its
 * own and falls back per key to FileDefaults, so a file with a missing or garbled key still loads.
 * WriteAll writes every key in one fixed order and serves both EnsureConfig, which creates the
 * file, and SaveSettings, which refuses to write to a file that does not exist yet.
 */
#include "settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "folio/ini.hpp"
#include "folio/paths.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPic = "PIC";
constexpr const char* kPdf = "PDF";
// Returned by the INI layer for a key that is not there.
constexpr const char* kMissing = "\x01missing";

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::string> ReadKey(const std::string& path, const char* section, const char* key) {
    // Long enough for any folder path.
    std::string value = folio::ini::GetProfileString(section, key, kMissing, path, 4096);
    if (value == kMissing) return std::nullopt;
    return value;
}

int ReadInt(const std::string& path, const char* section, const char* key, int fallback) {
    auto text = ReadKey(path, section, key);
    if (!text) return fallback;
    // A stored value is a whole number; anything else takes the default.
    std::string_view trimmed = TrimBlanks(*text);
    if (trimmed.empty()) return fallback;
    // A single leading sign is allowed; a lone "+" or "-" is rejected on the next line because no
    // digits follow it.
    size_t digitsFrom = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (digitsFrom == trimmed.size()) return fallback;
    for (size_t i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < '0' || trimmed[i] > '9') return fallback;
    // strtoll sets errno only on overflow, so it is cleared first; a stale value left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    long long value = std::strtoll(std::string(trimmed).c_str(), nullptr, 10);
    // Reading into long long and then checking the range makes a value like "3000000000" fall back
    // instead of being cut down to an int.
    if (errno != 0 || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

std::string ReadString(const std::string& path, const char* section, const char* key,
                       const std::string& fallback) {
    auto text = ReadKey(path, section, key);
    return text ? *text : fallback;
}

bool WriteAll(const std::string& path, const Settings& s) {
    const std::pair<const char*, std::pair<const char*, std::string>> entries[] = {
        {kPic, {"Width", std::to_string(s.picWidth)}},
        {kPic, {"Height", std::to_string(s.picHeight)}},
        {kPic, {"Quality", std::to_string(s.quality)}},
        {kPic, {"Gray", s.gray ? "1" : "0"}},
        {kPic, {"PicPath", s.picPath}},
        {kPic, {"MaxSize", std::to_string(s.maxSize)}},
        {kPdf, {"Left", std::to_string(s.pdfLeft)}},
        {kPdf, {"Top", std::to_string(s.pdfTop)}},
        {kPdf, {"Pad", std::to_string(s.pdfGap)}},
        {kPdf, {"PdfFileName", s.pdfFileName}},
        {kPdf, {"PdfFilePath", s.pdfFilePath}},
    };
    bool ok = true;
    for (const auto& [section, keyValue] : entries)
        ok = folio::ini::WriteProfileString(section, keyValue.first, keyValue.second, path) && ok;
    return ok;
}

}  // namespace

std::string DefaultFolder() {
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(folio::paths::HomeFolder()) / "tmp", ec);
    // If absolute() fails, the plain join of home and "tmp" is returned without normalizing.
    return ec ? folio::paths::Join(folio::paths::HomeFolder(), "tmp") : folder.lexically_normal().string();
}

Settings FileDefaults() {
    Settings s;
    // The file gets quality 0, while the window defaults below use 75.
    s.quality = 0;
    s.picPath = DefaultFolder();
    s.pdfFilePath = DefaultFolder();
    return s;
}

Settings WindowDefaults() {
    Settings s = FileDefaults();
    s.quality = 75;
    return s;
}

std::string ConfigPathInCurrentFolder() {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    // When the current folder cannot be read, the path is built relative to ".".
    return folio::paths::Join(ec ? "." : here.string(), kConfigFileName);
}

bool EnsureConfig(const std::string& path) {
    std::error_code ec;
    // An error from exists() counts as "not there", so the defaults are written in that case.
    if (fs::exists(path, ec)) return true;
    return WriteAll(path, FileDefaults());
}

std::optional<Settings> LoadSettings(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const Settings d = FileDefaults();
    // Starts from the member defaults of Settings; every field is then overwritten from the file
    // or from d.
    Settings s;
    s.picWidth = ReadInt(path, kPic, "Width", d.picWidth);
    s.picHeight = ReadInt(path, kPic, "Height", d.picHeight);
    s.quality = ReadInt(path, kPic, "Quality", d.quality);
    // An out-of-range quality is replaced whole, not clamped: 150 becomes the default 0, not 100.
    if (s.quality < 0 || s.quality > 100) s.quality = d.quality;
    // Any nonzero whole number, such as 2 or -1, reads as true.
    s.gray = ReadInt(path, kPic, "Gray", d.gray ? 1 : 0) != 0;
    s.picPath = ReadString(path, kPic, "PicPath", d.picPath);
    s.maxSize = ReadInt(path, kPic, "MaxSize", d.maxSize);
    s.pdfLeft = ReadInt(path, kPdf, "Left", d.pdfLeft);
    s.pdfTop = ReadInt(path, kPdf, "Top", d.pdfTop);
    s.pdfGap = ReadInt(path, kPdf, "Pad", d.pdfGap);
    s.pdfFileName = ReadString(path, kPdf, "PdfFileName", d.pdfFileName);
    s.pdfFilePath = ReadString(path, kPdf, "PdfFilePath", d.pdfFilePath);
    return s;
}

bool SaveSettings(const std::string& path, const Settings& settings) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    return WriteAll(path, settings);
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    std::string trimmed(TrimBlanks(text));
    if (trimmed.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // The parse must use up the whole trimmed text; a trailing "x" leaves end short of the end and
    // gives nullopt.
    double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || errno != 0 || !std::isfinite(value)) return std::nullopt;
    // strtod also reads "inf", "nan" and hexadecimal; a number field holds decimal only.
    for (char c : trimmed)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    // nearbyint follows the current rounding mode, which by default is half to even: "2.5" gives 2
    // and "3.5" gives 4; "1e3" passes the character check and gives 1000.
    double rounded = std::nearbyint(value);
    // The range is checked on the double before the cast, because casting an out-of-range double
    // to int is undefined.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

}  // namespace picdesk
