// pixmill resample IN OUT W H [--fast] [--quality Q]: the first frame of IN at
// W × H pixels, written in IN's type (JPEG for scanner TIFF input).
#include <cstring>

#include "subcommand.hpp"

namespace pixmill::cli {
namespace {
int RunResample(int argc, char** argv);
}

extern const Subcommand kResampleSubcommand = {"resample", "IN OUT W H [--fast] [--quality Q]",
                                               "a copy at a new size (--fast: nearest neighbour)",
                                               RunResample};

namespace {

int RunResample(int argc, char** argv) {
    if (argc < 5) return ReportUsage(kResampleSubcommand);
    std::optional<int> width = ParseInt(argv[3]), height = ParseInt(argv[4]), quality = 75;
    bool fast = false;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast") == 0)
            fast = true;
        else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc)
            quality = ParseInt(argv[++i]);
        else
            return ReportUsage(kResampleSubcommand);
    }
    if (!width || !height || !quality || *quality < 0 || *quality > 100)
        return ReportUsage(kResampleSubcommand);

    PXMFileInfo info{};
    folio::UniqueHandle source = OpenFirstFrame(argv[1], info);
    if (!source) return ReportFailure("resample");
    folio::UniqueHandle result(PXMImgResample(source.get(), *width, *height, fast ? 1 : 0));
    if (!result) return ReportFailure("resample");
    source.reset();
    info.jpegQuality = uint8_t(*quality);
    if (PXMSaveImageToFile(result.get(), argv[2], &info) != 1) return ReportFailure("resample");
    return kExitDone;
}

}  // namespace
}  // namespace pixmill::cli
