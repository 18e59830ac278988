// pixmill flip IN OUT: the first frame of IN upside down.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunFlip(int argc, char** argv);
}

extern const Subcommand kFlipSubcommand = {"flip", "IN OUT [--quality Q]", "the picture upside down",
                                           RunFlip};

namespace {

int RunFlip(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 2);
    if (!parsed) return ReportUsage(kFlipSubcommand);
    const OperationArguments& a = *parsed;
    return ApplyToFile("flip", a.values[0], a.values[1], a.quality, PXMImgFlip);
}

}  // namespace
}  // namespace pixmill::cli
