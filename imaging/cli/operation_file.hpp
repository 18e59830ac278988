// The common shape of the picture-operation subcommands:
//   pixmill NAME IN [MORE INPUTS] OUT VALUES... [FLAGS...] [--quality Q]
// The first frame of IN is read, the operation makes a new picture, and OUT is
// written in the type its extension names (.bmp .gif .jpg .jpeg .png .tif
// .tiff .tga .pcx .pnm .ppm .pgm), else in IN's type.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "subcommand.hpp"

namespace pixmill::cli {

struct OperationArguments {
    std::vector<const char*> values;  // the positional arguments after the subcommand name
    std::vector<std::string> flags;   // the flags given, among those the subcommand allows
    int quality = 75;

    bool has(const char* flag) const;
};

// Positional arguments (exactly `count`), then any of `allowedFlags` and
// `--quality Q`; nullopt when the command line does not fit.
std::optional<OperationArguments> ParseOperation(int argc, char** argv, int count,
                                                 std::vector<const char*> allowedFlags = {});

// A whole decimal or 0x-prefixed hexadecimal value, or nullopt.
std::optional<double> ParseNumber(const char* text);

// Opens `in`, hands its first frame to `operation` and saves the result as
// `out`; the exit status, with the last-error text on stderr on failure.
int ApplyToFile(const char* what, const char* in, const char* out, int quality,
                const std::function<FolioHandle(FolioHandle)>& operation);

}  // namespace pixmill::cli
