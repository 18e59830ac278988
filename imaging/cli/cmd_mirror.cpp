// pixmill mirror IN OUT: the first frame of IN mirrored left to right.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunMirror(int argc, char** argv);
}

extern const Subcommand kMirrorSubcommand = {"mirror", "IN OUT [--quality Q]", "the picture left to right",
                                             RunMirror};

namespace {

int RunMirror(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 2);
    if (!parsed) return ReportUsage(kMirrorSubcommand);
    const OperationArguments& a = *parsed;
    return ApplyToFile("mirror", a.values[0], a.values[1], a.quality, PXMImgMirror);
}

}  // namespace
}  // namespace pixmill::cli
