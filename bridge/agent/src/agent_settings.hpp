// The agent's settings: section [Agent] of the config.ini in its home folder.
//   AllowedOrigins        pages that may use the agent, separated by spaces
//                         (e.g. "https://tax.example.cn http://127.0.0.1:8080");
//                         empty or missing: every page is refused
//   MaxInstancesPerOrigin live elements one origin may hold (default 8)
//   IdleSeconds           an element without an event stream and without
//                         requests for this long is released (default 600)
// The file is read again when it changes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace folio::bridge {

struct AgentSettings {
    std::vector<std::string> allowedOrigins;  // lower case
    int maxInstancesPerOrigin = 8;
    int idleSeconds = 600;
};

AgentSettings ReadAgentSettings(const std::string& configPath);

// The settings of one file, read again when its modification time changes.
class AgentSettingsFile {
  public:
    explicit AgentSettingsFile(std::string path) : path_(std::move(path)) {}
    AgentSettings Current();

  private:
    std::string path_;
    std::mutex mutex_;
    long long stamp_ = -1;
    AgentSettings settings_;
};

}  // namespace folio::bridge
