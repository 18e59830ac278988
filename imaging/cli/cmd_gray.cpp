// pixmill gray IN OUT: the first frame of IN as an 8-bit gray picture.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunGray(int argc, char** argv);
}

extern const Subcommand kGraySubcommand = {"gray", "IN OUT [--quality Q]", "an 8-bit gray copy", RunGray};

namespace {

int RunGray(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 2);
    if (!parsed) return ReportUsage(kGraySubcommand);
    const OperationArguments& a = *parsed;
    return ApplyToFile("gray", a.values[0], a.values[1], a.quality, PXMImgGrayScale);
}

}  // namespace
}  // namespace pixmill::cli
