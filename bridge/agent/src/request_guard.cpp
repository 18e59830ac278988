/*
 * Compares the Host and Origin header values with the loopback names and the allowed list,
 * lower-casing the incoming value first. The allowed entries are compared exactly as stored.
 */
#include "request_guard.hpp"

#include <algorithm>
#include <cctype>

namespace folio::bridge {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool HostAllowed(const std::string& host, int port) {
    const std::string lower = Lower(host);
    const std::string suffix = ":" + std::to_string(port);
    return lower == "127.0.0.1" + suffix || lower == "localhost" + suffix;
}

bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed) {
    if (origin.empty()) return false;
    const std::string lower = Lower(origin);
    return std::find(allowed.begin(), allowed.end(), lower) != allowed.end();
}

}  // namespace folio::bridge
