// pixmill light IN OUT DELTA: the first frame of IN lighter (or darker) by DELTA
// in every channel.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunLight(int argc, char** argv);
}

extern const Subcommand kLightSubcommand = {"light", "IN OUT DELTA [--quality Q]",
                                            "DELTA added to every channel", RunLight};

namespace {

int RunLight(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 3);
    if (!parsed) return ReportUsage(kLightSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> delta = ParseInt(a.values[2]);
    if (!delta) return ReportUsage(kLightSubcommand);
    return ApplyToFile("light", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgLight(h, *delta); });
}

}  // namespace
}  // namespace pixmill::cli
