/*
 * Converts the Variant values the page component hands back into bool, int, float and string,
 * falling back to false, 0 or an empty string for any other alternative, and fills either one "%s"
 * or one printf number into message formats.
 */
#include "component_calls.hpp"

#include <cmath>
#include <cstdio>

namespace folio::viewer::detail {

bool AsBool(const Variant& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto i = std::get_if<int32_t>(&v)) return *i != 0;
    if (auto s = std::get_if<int16_t>(&v)) return *s != 0;
    if (auto f = std::get_if<float>(&v)) return *f != 0.0f;
    return false;
}

int32_t AsInt(const Variant& v) {
    if (auto i = std::get_if<int32_t>(&v)) return *i;
    if (auto s = std::get_if<int16_t>(&v)) return *s;
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    // A non-finite float becomes 0 instead of being cast; a finite one is truncated toward zero,
    // so 12.9f gives 12.
    if (auto f = std::get_if<float>(&v)) return std::isfinite(*f) ? static_cast<int32_t>(*f) : 0;
    return 0;
}

float AsFloat(const Variant& v) {
    if (auto f = std::get_if<float>(&v)) return *f;
    if (auto i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
    if (auto s = std::get_if<int16_t>(&v)) return *s;
    return 0.0f;
}

std::string AsText(const Variant& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return {};
}

std::string FormatWith(const char* format, const std::string& value) {
    std::string out(format);
    // Only the first "%s" is replaced, and the value goes in as it is, so a "%" inside the value
    // stays literal.
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

std::string FormatNumber(const char* format, int value) {
    char buffer[64];
    // snprintf cuts a longer result to the 63 characters the buffer holds before its terminator.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace folio::viewer::detail
