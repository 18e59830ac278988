// pixmill negative IN OUT: the first frame of IN with inverted colours.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunNegative(int argc, char** argv);
}

extern const Subcommand kNegativeSubcommand = {"negative", "IN OUT [--quality Q]", "inverted colours",
                                               RunNegative};

namespace {

int RunNegative(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 2);
    if (!parsed) return ReportUsage(kNegativeSubcommand);
    const OperationArguments& a = *parsed;
    return ApplyToFile("negative", a.values[0], a.values[1], a.quality, PXMImgNegative);
}

}  // namespace
}  // namespace pixmill::cli
