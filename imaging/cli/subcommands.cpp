// Every subcommand of the pixmill tool, one line each.
#include "subcommand.hpp"

// The list of subcommand names; each Name needs a kNameSubcommand defined in its own file or the
// link fails, and this order is the order of the usage text and of main's lookup.
#define PIXMILL_SUBCOMMANDS(X) \
    X(Info)                    \
    X(Convert)                 \
    X(Resample)                \
    X(Flip)                    \
    X(Mirror)                  \
    X(Rotate)                  \
    X(Crop)                    \
    X(Delete)                  \
    X(Negative)                \
    X(Sharpen)                 \
    X(Soften)                  \
    X(Light)                   \
    X(Colorize)                \
    X(Gray)                    \
    X(Histogram)               \
    X(Unicolor)                \
    X(Mark)

namespace pixmill::cli {

// Each table entry is declared extern here, since the definitions live in the cmd_ files.
#define PIXMILL_DECLARE(name) extern const Subcommand k##name##Subcommand;
// The table ends in nullptr, where PrintUsage and main stop.
PIXMILL_SUBCOMMANDS(PIXMILL_DECLARE)
#undef PIXMILL_DECLARE

#define PIXMILL_ENTRY(name) &k##name##Subcommand,
const Subcommand* const kSubcommands[] = {PIXMILL_SUBCOMMANDS(PIXMILL_ENTRY) nullptr};
#undef PIXMILL_ENTRY

}  // namespace pixmill::cli
