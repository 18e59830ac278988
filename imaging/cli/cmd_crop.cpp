// pixmill crop IN OUT LEFT TOP RIGHT BOTTOM: the rectangle of the first frame of
// IN, edges included; columns count from the left, rows from the top, from 0.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunCrop(int argc, char** argv);
}

extern const Subcommand kCropSubcommand = {"crop", "IN OUT LEFT TOP RIGHT BOTTOM [--quality Q]",
                                           "the rectangle (edges included; rows from the top)", RunCrop};

namespace {

int RunCrop(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 6);
    if (!parsed) return ReportUsage(kCropSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> left = ParseInt(a.values[2]), top = ParseInt(a.values[3]),
                       right = ParseInt(a.values[4]), bottom = ParseInt(a.values[5]);
    if (!left || !top || !right || !bottom) return ReportUsage(kCropSubcommand);
    return ApplyToFile("crop", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgCrop(h, *left, *top, *right, *bottom); });
}

}  // namespace
}  // namespace pixmill::cli
