// pixmill histogram IN: how many pixels of the first frame of IN have each
// value 0..255, per channel; one line per value: "value red green blue".
#include <cstdio>
#include <vector>

#include "operation_file.hpp"

namespace pixmill::cli {
namespace {
int RunHistogram(int argc, char** argv);
}

extern const Subcommand kHistogramSubcommand = {
    "histogram", "IN", "pixel counts per channel value (value red green blue)", RunHistogram};

namespace {

int RunHistogram(int argc, char** argv) {
    if (argc != 2) return ReportUsage(kHistogramSubcommand);
    PXMFileInfo info{};
    folio::UniqueHandle picture = OpenFirstFrame(argv[1], info);
    if (!picture) return ReportFailure("histogram");
    std::vector<int> red(256), green(256), blue(256);
    if (PXMImgHistogram(picture.get(), red.data(), green.data(), blue.data()) != 1)
        return ReportFailure("histogram");
    for (int value = 0; value < 256; ++value)
        std::printf("%d %d %d %d\n", value, red[value], green[value], blue[value]);
    return kExitDone;
}

}  // namespace
}  // namespace pixmill::cli
