// pixmill colorize IN OUT BLUE GREEN RED: the first frame of IN with the amounts
// added to its channels. pixmill colorize IN OUT --hue HUE SATURATION: every
// colour given the hue and saturation (0..255 each), keeping its lightness.
#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunColorize(int argc, char** argv);
}

extern const Subcommand kColorizeSubcommand = {
    "colorize", "IN OUT BLUE GREEN RED | IN OUT --hue HUE SATURATION [--quality Q]",
    "amounts added per channel, or a new hue and saturation (0..255)", RunColorize};

namespace {

int RunColorize(int argc, char** argv) {
    std::optional<OperationArguments> parsed = ParseOperation(argc, argv, 5);
    bool hue = false;
    if (!parsed) {
        parsed = ParseOperation(argc, argv, 4, {"--hue"});
        hue = parsed && parsed->has("--hue");
        if (!hue) return ReportUsage(kColorizeSubcommand);
    }
    const OperationArguments& a = *parsed;
    std::optional<int> first = ParseInt(a.values[2]), second = ParseInt(a.values[3]);
    std::optional<int> third = hue ? 0 : ParseInt(a.values[4]);
    if (!first || !second || !third) return ReportUsage(kColorizeSubcommand);
    if (hue && (*first < 0 || *first > 255 || *second < 0 || *second > 255))
        return ReportUsage(kColorizeSubcommand);
    // Hue mode: the hue in the low byte, the saturation in the second.
    const int hueOrBlue = hue ? *first | *second << 8 : *first;
    return ApplyToFile("colorize", a.values[0], a.values[1], a.quality, [&](FolioHandle h) {
        return PXMImgColorize(h, hue ? 1 : 0, hueOrBlue, hue ? 0 : *second, *third);
    });
}

}  // namespace
}  // namespace pixmill::cli
