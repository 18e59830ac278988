/*
 * Shared plumbing for the picture-operation subcommands. ParseOperation splits the arguments into
 * positionals, permitted flags and a --quality value. ApplyToFile opens the input's first frame,
 * runs the operation, releases the source before saving, and picks the output type from the
 * output's extension through TypeOfExtension, keeping the input's type when the extension is not
 * known.
 */
#include "operation_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pixmill::cli {
namespace {

// The image type that an output file's extension names; 0 when none.
uint16_t TypeOfExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a directory name, so "out.d/page" yields
    // 0 instead of being read as the extension "d/page".
    if (dot == nullptr || std::strchr(dot, '/') != nullptr) return 0;
    std::string extension(dot + 1);
    // The extension is lowercased so that "PAGE.JPG" matches "jpg"; the unsigned char parameter
    // keeps tolower defined for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const struct {
        const char* extension;
        uint16_t type;
    } kTypes[] = {{"bmp", PXM_TYPE_BMP},   {"gif", PXM_TYPE_GIF}, {"jpg", PXM_TYPE_JPEG},
                  {"jpeg", PXM_TYPE_JPEG}, {"png", PXM_TYPE_PNG}, {"tif", PXM_TYPE_TIFF},
                  {"tiff", PXM_TYPE_TIFF}, {"tga", PXM_TYPE_TGA}, {"pcx", PXM_TYPE_PCX},
                  {"pnm", PXM_TYPE_PNM},   {"ppm", PXM_TYPE_PNM}, {"pgm", PXM_TYPE_PNM}};
    // An unlisted extension such as "webp" falls through to 0.
    for (const auto& entry : kTypes)
        if (extension == entry.extension) return entry.type;
    return 0;
}

}  // namespace

bool OperationArguments::has(const char* flag) const {
    // flags holds std::string, so a match is by content and not by pointer.
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<OperationArguments> ParseOperation(int argc, char** argv, int count,
                                                 std::vector<const char*> allowedFlags) {
    OperationArguments parsed;
    // The scan starts at 1 because argv[0] is the subcommand's name.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Only a double dash marks a flag, so a negative value such as "-20" for DELTA stays a
        // positional argument.
        const bool isFlag = argument[0] == '-' && argument[1] == '-';
        if (!isFlag) {
            parsed.values.push_back(argument);
        } else if (std::strcmp(argument, "--quality") == 0 && i + 1 < argc) {
            std::optional<int> quality = ParseInt(argv[++i]);
            // The range 0..100 keeps the later uint8_t cast in ApplyToFile exact.
            if (!quality || *quality < 0 || *quality > 100) return std::nullopt;
            parsed.quality = *quality;
        } else if (std::any_of(allowedFlags.begin(), allowedFlags.end(),
                               [&](const char* flag) { return std::strcmp(flag, argument) == 0; })) {
            // A flag given twice is stored twice; has still answers true.
            parsed.flags.emplace_back(argument);
        } else {
            return std::nullopt;
        }
    }
    // Too few or too many positionals reject the whole command line.
    if (int(parsed.values.size()) != count) return std::nullopt;
    return parsed;
}

std::optional<double> ParseNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan", which isfinite rejects, and errno catches an overflow
    // such as "1e999".
    if (*end != '\0' || errno != 0 || !std::isfinite(value)) return std::nullopt;
    return value;
}

int ApplyToFile(const char* what, const char* in, const char* out, int quality,
                const std::function<FolioHandle(FolioHandle)>& operation) {
    PXMFileInfo info{};
    folio::UniqueHandle source = OpenFirstFrame(in, info);
    if (!source) return ReportFailure(what);
    folio::UniqueHandle result(operation(source.get()));
    if (!result) return ReportFailure(what);
    // The source is freed before encoding, so the input picture is no longer held while the result
    // and the encoder's copy are in memory.
    source.reset();
    // An extension the table knows overrides the input's type; otherwise info keeps the type that
    // the open call filled in.
    if (uint16_t type = TypeOfExtension(out); type != 0) info.imageType = type;
    info.jpegQuality = uint8_t(quality);
    // Only one picture is saved, so the input's frame count is replaced.
    info.frameCount = 1;
    if (PXMSaveImageToFile(result.get(), out, &info) != 1) return ReportFailure(what);
    return kExitDone;
}

}  // namespace pixmill::cli
