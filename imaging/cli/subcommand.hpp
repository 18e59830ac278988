// A subcommand of the pixmill tool. Each lives in its own cmd_<name>.cpp and
// defines `const Subcommand k<Name>Subcommand`; subcommands.cpp lists them.
#pragma once

#include <optional>
#include <string>

#include "folio/handle.hpp"
#include "pixmill.h"

namespace pixmill::cli {

struct Subcommand {
    const char* name;
    const char* arguments;  // shown in the usage text, e.g. "IN OUT W H [--fast]"
    const char* summary;
    // argv[0] is the subcommand's name. Returns the exit status.
    int (*run)(int argc, char** argv);
};

// The table (subcommands.cpp), ending with a null entry.
extern const Subcommand* const kSubcommands[];

// Exit statuses: 0 done, 1 the library refused, 2 wrong arguments.
inline constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2;

// Prints "pixmill <what>: <last-error text>" on stderr; returns kExitFailed.
int ReportFailure(const char* what);
// Prints the subcommand's usage line on stderr; returns kExitUsage.
int ReportUsage(const Subcommand& command);

// A whole decimal int, or nullopt.
std::optional<int> ParseInt(const char* text);

// The first frame of an image file (info filled); an empty handle on failure
// with the last-error text left for ReportFailure.
folio::UniqueHandle OpenFirstFrame(const char* path, PXMFileInfo& info);

}  // namespace pixmill::cli
