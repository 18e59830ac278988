// pixmill convert IN OUT --type N [--quality Q] [--option O]: re-encode the
// first frame of IN as image type N (1 BMP, 3 JPEG, 6 TIFF, 17 scanner TIFF, ...).
#include <cstring>

#include "subcommand.hpp"

namespace pixmill::cli {
namespace {
int RunConvert(int argc, char** argv);
}

extern const Subcommand kConvertSubcommand = {"convert", "IN OUT --type N [--quality Q] [--option O]",
                                              "re-encode a file as image type N", RunConvert};

namespace {

// After IN and OUT, arguments come in flag-value pairs. A trailing flag without a value, or an
// unknown flag, prints usage. Quality defaults to 75 and option to 0; type has no default, so
// --type is required.
int RunConvert(int argc, char** argv) {
    if (argc < 3) return ReportUsage(kConvertSubcommand);
    std::optional<int> type, quality = 75, option = 0;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc) return ReportUsage(kConvertSubcommand);
        if (std::strcmp(argv[i], "--type") == 0)
            type = ParseInt(argv[++i]);
        else if (std::strcmp(argv[i], "--quality") == 0)
            quality = ParseInt(argv[++i]);
        else if (std::strcmp(argv[i], "--option") == 0)
            option = ParseInt(argv[++i]);
        else
            return ReportUsage(kConvertSubcommand);
    }
    // The range checks keep the narrowing casts below lossless: quality fits uint8_t within
    // 0..100, and type fits uint16_t up to 0xFFFF.
    if (!type || !quality || !option || *quality < 0 || *quality > 100 || *type < 0 || *type > 0xFFFF)
        return ReportUsage(kConvertSubcommand);

    PXMFileInfo info{};
    folio::UniqueHandle handle = OpenFirstFrame(argv[1], info);
    if (!handle) return ReportFailure("convert");
    PXMFileInfo save{};
    save.imageType = uint16_t(*type);
    save.jpegQuality = uint8_t(*quality);
    save.encodeOption = uint32_t(*option);
    // Only the first frame was opened, so exactly one frame is saved.
    save.frameCount = 1;
    // Any return other than 1 counts as failure.
    if (PXMSaveImageToFile(handle.get(), argv[2], &save) != 1) return ReportFailure("convert");
    return kExitDone;
}

}  // namespace
}  // namespace pixmill::cli
