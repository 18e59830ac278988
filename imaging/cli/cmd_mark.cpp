// pixmill mark PAGE MARK OUT X Y [--transparent]: PAGE with the picture MARK
// stamped into it, its left edge at column X and its bottom row on row Y (from
// the top); a mark of another resolution is scaled to the page's first. Light
// mark pixels leave a colour page visible; --transparent lets white mark
// pixels leave a black-and-white page visible too.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunMark(int argc, char** argv);
}

extern const Subcommand kMarkSubcommand = {"mark", "PAGE MARK OUT X Y [--transparent] [--quality Q]",
                                           "a mark picture stamped into the page", RunMark};

namespace {

int RunMark(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 5, {"--transparent"});
    if (!parsed) return ReportUsage(kMarkSubcommand);
    const OperationArguments& a = *parsed;
    std::optional<int> x = ParseInt(a.values[3]), y = ParseInt(a.values[4]);
    if (!x || !y) return ReportUsage(kMarkSubcommand);
    PXMFileInfo markInfo{};
    folio::UniqueHandle mark = OpenFirstFrame(a.values[1], markInfo);
    if (!mark) return ReportFailure("mark");
    const int transparent = a.has("--transparent") ? 1 : 0;
    return ApplyToFile("mark", a.values[0], a.values[2], a.quality,
                       [&](FolioHandle page) { return PXMImgMark(page, mark.get(), *x, *y, transparent); });
}

}  // namespace
}  // namespace pixmill::cli
