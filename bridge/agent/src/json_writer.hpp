// Building the JSON texts the agent sends to the page: one object at a time,
// strings escaped, numbers written as C++ gives them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace folio::bridge {

// `text` as a JSON string literal, quotes included. Bytes are taken as UTF-8;
// control characters are escaped, everything else passes through.
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// {"key":value,...} built field by field.
class JsonObject {
  public:
    JsonObject& Add(std::string_view key, std::string_view text) { return Raw(key, JsonString(text)); }
    JsonObject& Add(std::string_view key, const char* text) { return Raw(key, JsonString(text)); }
    JsonObject& Add(std::string_view key, const std::string& text) { return Raw(key, JsonString(text)); }
    JsonObject& Add(std::string_view key, int64_t number) { return Raw(key, std::to_string(number)); }
    JsonObject& Add(std::string_view key, int number) { return Raw(key, std::to_string(number)); }
    JsonObject& Add(std::string_view key, double number) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", number);
        return Raw(key, text);
    }
    JsonObject& Add(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    // A value that is already JSON (an array, an object, null).
    JsonObject& Raw(std::string_view key, std::string_view json) {
        text_ += text_.empty() ? "{" : ",";
        text_ += JsonString(key);
        text_ += ':';
        text_ += json;
        return *this;
    }
    std::string str() const { return text_.empty() ? "{}" : text_ + "}"; }

  private:
    std::string text_;
};

}  // namespace folio::bridge
