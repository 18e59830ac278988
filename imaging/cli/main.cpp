// pixmill: the image processing library from the command line, for scripts
// that prepare pages. `pixmill SUBCOMMAND ARGS...`; a failed operation exits
// non-zero with the library's last-error text on stderr.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "subcommand.hpp"

#if defined(__GLIBC__)  // known once a C library header is in
#include <malloc.h>
#endif

namespace pixmill::cli {

int ReportFailure(const char* what) {
    const char* text = PXMGetLastErrorInfo();
    std::fprintf(stderr, "pixmill %s: %s\n", what, text[0] != '\0' ? text : "failed");
    return kExitFailed;
}

int ReportUsage(const Subcommand& command) {
    std::fprintf(stderr, "usage: pixmill %s %s\n", command.name, command.arguments);
    return kExitUsage;
}

std::optional<int> ParseInt(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return int(value);
}

folio::UniqueHandle OpenFirstFrame(const char* path, PXMFileInfo& info) {
    FolioHandle handle = nullptr;
    info = PXMFileInfo{};
    if (PXMOpenImageFile(path, &info, &handle, 1) < 0) {
        if (handle != nullptr) FolioMemFree(handle);
        return folio::UniqueHandle();
    }
    return folio::UniqueHandle(handle);
}

namespace {

// A run holds a few pictures of tens of megabytes one after another (the
// decoded file, the handle, the result, the encoder's copy). Memory fresh from
// the system costs a page fault and a zero fill per page on first use, far
// more than the work on it; freed blocks kept in the heap are reused instead.
// The process ends after one operation, so nothing is held for long.
void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);                // large blocks from the heap too, not mapped and unmapped each
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);  // freed memory stays for the next block
#endif
}

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: pixmill SUBCOMMAND ARGS...\n\n");
    for (const Subcommand* const* c = kSubcommands; *c != nullptr; ++c)
        std::fprintf(to, "  %s %s\n      %s\n", (*c)->name, (*c)->arguments, (*c)->summary);
}

}  // namespace
}  // namespace pixmill::cli

int main(int argc, char** argv) {
    using namespace pixmill::cli;
    KeepFreedMemoryForReuse();
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        PrintUsage(stdout);
        return kExitDone;
    }
    for (const Subcommand* const* c = kSubcommands; *c != nullptr; ++c)
        if (std::strcmp((*c)->name, argv[1]) == 0) return (*c)->run(argc - 1, argv + 1);
    std::fprintf(stderr, "pixmill: unknown subcommand '%s'\n", argv[1]);
    PrintUsage(stderr);
    return kExitUsage;
}
