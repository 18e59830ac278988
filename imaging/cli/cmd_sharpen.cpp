// pixmill sharpen IN OUT LEVEL: the first frame of IN sharpened with a 3x3
// kernel of centre weight LEVEL (15 when LEVEL is 8 or less).
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunSharpen(int argc, char** argv);
}

extern const Subcommand kSharpenSubcommand = {"sharpen", "IN OUT LEVEL [--quality Q]",
                                              "sharpened (3x3, centre weight LEVEL; 15 unless above 8)",
                                              RunSharpen};

namespace {

int RunSharpen(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 3);
    if (!parsed) return ReportUsage(kSharpenSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> level = ParseInt(a.values[2]);
    if (!level) return ReportUsage(kSharpenSubcommand);
    return ApplyToFile("sharpen", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgSharpen(h, *level); });
}

}  // namespace
}  // namespace pixmill::cli
