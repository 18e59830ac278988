// pixmill soften IN OUT LEVEL: the first frame of IN smoothed with a 3x3 kernel
// of centre weight LEVEL (8 when LEVEL is -8 or less).
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunSoften(int argc, char** argv);
}

extern const Subcommand kSoftenSubcommand = {"soften", "IN OUT LEVEL [--quality Q]",
                                             "smoothed (3x3, centre weight LEVEL; 8 unless above -8)",
                                             RunSoften};

namespace {

int RunSoften(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 3);
    if (!parsed) return ReportUsage(kSoftenSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> level = ParseInt(a.values[2]);
    if (!level) return ReportUsage(kSoftenSubcommand);
    return ApplyToFile("soften", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgSoften(h, *level); });
}

}  // namespace
}  // namespace pixmill::cli
