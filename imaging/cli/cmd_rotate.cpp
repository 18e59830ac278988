// pixmill rotate IN OUT DEGREES [--black]: the first frame of IN turned clockwise
// by DEGREES; the area the turned picture leaves uncovered is white, or black
// with --black.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunRotate(int argc, char** argv);
}

extern const Subcommand kRotateSubcommand = {"rotate", "IN OUT DEGREES [--black] [--quality Q]",
                                             "turned clockwise (uncovered area white, or black)", RunRotate};

namespace {

int RunRotate(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 3, {"--black"});
    if (!parsed) return ReportUsage(kRotateSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<double> degrees = ParseNumber(a.values[2]);
    if (!degrees) return ReportUsage(kRotateSubcommand);
    const int white = a.has("--black") ? 0 : 1;
    return ApplyToFile("rotate", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgRotate(h, float(*degrees), white); });
}

}  // namespace
}  // namespace pixmill::cli
