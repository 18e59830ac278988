// picseal: enciphers or deciphers one file from the command line.
//   picseal encrypt|decrypt SRC DST [--password P]
// Without --password the initial (all-zero) table is used, as the image
// server and the controls do; --password "" selects the default pass word.
// Exit status 0, or the library's result code as a positive number.
#include <cstdio>
#include <cstring>
#include <string>

#include "picseal.h"

namespace {

const char* Describe(long code) {
    switch (code) {
        case PICSEAL_SAME_PATH:
            return "source and target are the same file";
        case PICSEAL_SOURCE_OPEN:
            return "cannot open the source file for reading";
        case PICSEAL_TARGET_CREATE:
            return "cannot create the target file";
        case PICSEAL_CLOSE:
            return "writing or closing a file failed";
        case PICSEAL_READ:
            return "reading the source file failed";
        default:
            return "unknown failure";
    }
}

int Usage() {
    std::fputs("usage: picseal encrypt|decrypt SRC DST [--password P]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) return Usage();
    const std::string verb = argv[1];
    if (verb != "encrypt" && verb != "decrypt") return Usage();
    if (argc == 6) {
        if (std::strcmp(argv[4], "--password") != 0) return Usage();
        fnSetPassWD(argv[5]);
    }
    long rc = verb == "encrypt" ? fnPicseal(argv[2], argv[3]) : fnImageDecrypt(argv[2], argv[3]);
    if (rc != PICSEAL_OK) {
        std::fprintf(stderr, "picseal: %s: %s (%ld)\n", verb.c_str(), Describe(rc), rc);
        return static_cast<int>(-rc);
    }
    return 0;
}
