// pixmill delete IN OUT LEFT TOP RIGHT BOTTOM RRGGBB: the first frame of IN with
// the rectangle (edges included, rows from the top) filled with the colour
// given in hexadecimal; 1-bit pictures take black or white, 8-bit pictures
// their first white table entry.
#include "operation_file.hpp"

#include <cstdlib>
#include <cstring>

namespace pixmill::cli {
namespace {
int RunDelete(int argc, char** argv);
}

extern const Subcommand kDeleteSubcommand = {"delete", "IN OUT LEFT TOP RIGHT BOTTOM RRGGBB [--quality Q]",
                                             "the rectangle filled with a colour", RunDelete};

namespace {

int RunDelete(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 7);
    if (!parsed) return ReportUsage(kDeleteSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> left = ParseInt(a.values[2]), top = ParseInt(a.values[3]),
                       right = ParseInt(a.values[4]), bottom = ParseInt(a.values[5]);
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(a.values[6], &end, 16);
    if (!left || !top || !right || !bottom || *end != '\0' || std::strlen(a.values[6]) != 6)
        return ReportUsage(kDeleteSubcommand);
    // RRGGBB to a colour value: red in the low byte, blue in the third.
    const uint32_t colour =
        uint32_t((rgb >> 16) & 0xFF) | uint32_t(rgb & 0xFF00) | uint32_t(rgb & 0xFF) << 16;
    return ApplyToFile("delete", a.values[0], a.values[1], a.quality,
                       [&](FolioHandle h) { return PXMImgDelete(h, *left, *top, *right, *bottom, colour); });
}

}  // namespace
}  // namespace pixmill::cli
