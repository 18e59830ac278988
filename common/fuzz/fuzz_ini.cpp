// Feeds arbitrary text to the INI reader and writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "folio/ini.hpp"

// The input text is both the file to parse and the base for writing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A plain read must not crash; the result is not checked.
    folio::ini::GetProfileStringFromText(text, "ConfigInfo", "UrlLink", "d");
    std::string written = folio::ini::WriteProfileStringToText(text, "ConfigInfo", "UrlLink", "v");
    // After setting the key to "v", reading it back must give "v".
    if (folio::ini::GetProfileStringFromText(written, "ConfigInfo", "UrlLink", "d") != "v") __builtin_trap();
    return 0;
}
