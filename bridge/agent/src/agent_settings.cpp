/*
 * Reads the [Agent] section of one config.ini into AgentSettings, and caches the result until the
 * file's modification time or size changes.
 */
#include "agent_settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "folio/ini.hpp"

namespace folio::bridge {
namespace {

constexpr const char* kSection = "Agent";
// Room for many origins: the classic 260-byte limit of profile strings is too small here.
constexpr size_t kOriginsBuffer = 16384;

}  // namespace

AgentSettings ReadAgentSettings(const std::string& configPath) {
    AgentSettings settings;
    std::istringstream origins(
        ini::GetProfileString(kSection, "AllowedOrigins", "", configPath, kOriginsBuffer));
    for (std::string origin; origins >> origin;) {
        std::transform(origin.begin(), origin.end(), origin.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        while (!origin.empty() && origin.back() == '/') origin.pop_back();
        if (!origin.empty()) settings.allowedOrigins.push_back(origin);
    }
    const int perOrigin =
        ini::GetProfileInt(kSection, "MaxInstancesPerOrigin", settings.maxInstancesPerOrigin, configPath);
    // Zero or negative values keep the defaults.
    if (perOrigin > 0) settings.maxInstancesPerOrigin = perOrigin;
    const int idle = ini::GetProfileInt(kSection, "IdleSeconds", settings.idleSeconds, configPath);
    if (idle > 0) settings.idleSeconds = idle;
    return settings;
}

AgentSettings AgentSettingsFile::Current() {
    // The stat runs outside the lock; only the compare and reread are serialized.
    struct stat info {};
    // Adding st_size lets a rewrite that changes the size be noticed even if the timestamp did not
    // change. A missing file gives 0, which still differs from the initial -1, so the first call
    // always reads.
    long long stamp = 0;
    if (stat(path_.c_str(), &info) == 0)
        stamp =
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec + info.st_size;
    std::lock_guard hold(mutex_);
    if (stamp != stamp_) {
        settings_ = ReadAgentSettings(path_);
        stamp_ = stamp;
    }
    return settings_;
}

}  // namespace folio::bridge
