// pixmill info FILE: type, frames, size, depth, kind, resolution of an image file.
#include <cstdio>

#include "subcommand.hpp"

namespace pixmill::cli {
namespace {

// Only these four depths get a label; 16- and 32-bit pictures, and any other count, print as
// "other".
const char* KindName(int bitCount) {
    switch (bitCount) {
        case 1:
            return "1-bit";
        case 4:
            return "4-bit";
        case 8:
            return "8-bit";
        case 24:
            return "24-bit";
        default:
            return "other";
    }
}

int RunInfo(int argc, char** argv);

}  // namespace

extern const Subcommand kInfoSubcommand = {"info", "FILE",
                                           "type, frames, size, depth and resolution of a file", RunInfo};

namespace {

int RunInfo(int argc, char** argv) {
    if (argc != 2) return ReportUsage(kInfoSubcommand);
    PXMFileInfo file{};
    // Only the first frame is decoded, but file.frameCount still holds the frame count that the
    // open call reported for the whole file.
    folio::UniqueHandle handle = OpenFirstFrame(argv[1], file);
    if (!handle) return ReportFailure("info");
    PXMImgInfo image{};
    if (PXMGetImgInfo(handle.get(), &image) != 1) return ReportFailure("info");
    // The uint16_t fields are cast because %u expects an unsigned int.
    std::printf("type %u\nframes %d\nwidth %d\nheight %d\nbits %u (%s)\nresolution %d x %d dpi\n",
                unsigned(file.imageType), file.frameCount, image.width, image.height,
                unsigned(image.bitCount), KindName(image.bitCount), image.xDPI, image.yDPI);
    // blackCount means something only for 1-bit pictures, so it is printed only then; it wraps, so
    // 70000 black pixels print as 4464.
    if (image.bitCount == 1) std::printf("black pixels (mod 65536) %u\n", unsigned(image.blackCount));
    return kExitDone;
}

}  // namespace
}  // namespace pixmill::cli
