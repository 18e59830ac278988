// Deciphers arbitrary bytes as a file; then enciphers and deciphers them back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "picseal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, and named by process id, so every call reuses the same three files and parallel
    // fuzzing processes do not share them.
    static const std::string base = "/tmp/fuzz-picseal-" + std::to_string(getpid());
    const std::string in = base + ".in", out = base + ".out", back = base + ".back";
    if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Deciphering any bytes, however short or odd in length, must succeed.
    if (fnImageDecrypt(in.c_str(), out.c_str()) != 0) __builtin_trap();
    if (fnPicseal(in.c_str(), out.c_str()) != 0 || fnImageDecrypt(out.c_str(), back.c_str()) != 0)
        __builtin_trap();
    std::FILE* f = std::fopen(back.c_str(), "rb");
    // One spare byte, so output longer than the input makes n differ from size.
    std::string got(size + 1, '\0');
    size_t n = f ? std::fread(got.data(), 1, got.size(), f) : 0;
    if (f) std::fclose(f);
    if (n != size || got.compare(0, size, reinterpret_cast<const char*>(data), size) != 0) __builtin_trap();
    return 0;
}
