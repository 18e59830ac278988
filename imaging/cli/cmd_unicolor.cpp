// pixmill unicolor IN OUT: the first frame of IN as a black-and-white page, with
// the threshold the library finds from the page itself.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunUnicolor(int argc, char** argv);
}

extern const Subcommand kUnicolorSubcommand = {
    "unicolor", "IN OUT [--quality Q]", "black and white, with a threshold found from the page", RunUnicolor};

namespace {

int RunUnicolor(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 2);
    if (!parsed) return ReportUsage(kUnicolorSubcommand);
    const OperationArguments& a = *parsed;
    return ApplyToFile("unicolor", a.values[0], a.values[1], a.quality, PXMImgUnicolor);
}

}  // namespace
}  // namespace pixmill::cli
