// The desktop tool's settings: the "Config.ini" file in the current folder,
// with its two sections PIC (picture compression) and PDF (PDF building).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace picdesk {

inline constexpr const char* kConfigFileName = "Config.ini";

// The settings as the windows hold them. Numbers are whole numbers.
struct Settings {
    int picWidth = 0;                  // PIC Width: target width in pixels, 0 = automatic
    int picHeight = 0;                 // PIC Height: target height in pixels, 0 = automatic
    int quality = 0;                   // PIC Quality: JPEG quality 0..100
    bool gray = true;                  // PIC Gray: grayscale pictures
    std::string picPath;               // PIC PicPath: folder of the compressed pictures
    int maxSize = 100;                 // PIC MaxSize: size limit in units of 1000 bytes, 0 = none
    int pdfLeft = 10;                  // PDF Left: left margin in points
    int pdfTop = 10;                   // PDF Top: top margin in points
    int pdfGap = 10;                   // PDF Pad: gap between pictures (kept, not used by the build)
    std::string pdfFileName = "文件";  // PDF PdfFileName: file name without extension
    std::string pdfFilePath;           // PDF PdfFilePath: folder of the PDF file
};

// The folder that stands in for "c:\tmp": ~/tmp as an absolute path.
std::string DefaultFolder();

// The values the file gets when it is made, and that a missing or unreadable
// key falls back to (quality 0).
Settings FileDefaults();

// The values of the settings window as designed, used when the file cannot be
// made (quality 75).
Settings WindowDefaults();

// The current folder joined with "Config.ini".
std::string ConfigPathInCurrentFolder();

// Creates the file with every default, in the file's key order, when it does
// not exist. False when it is missing and cannot be made.
bool EnsureConfig(const std::string& path);

// The settings in the file; nullopt when the file does not exist. Every key
// that is missing or does not read as its type takes its default.
std::optional<Settings> LoadSettings(const std::string& path);

// Writes every key in the file's order, only when the file exists.
// False when it does not exist or cannot be written.
bool SaveSettings(const std::string& path, const Settings& settings);

// A field text read as a whole number: decimal digits with an optional sign,
// blanks around it allowed; a fraction or exponent (only possible by pasting)
// is read as a number and rounded half to even. nullopt for anything else,
// an empty text, a lone "-" and values outside the int range.
std::optional<int> ParseWholeNumber(std::string_view text);

}  // namespace picdesk
