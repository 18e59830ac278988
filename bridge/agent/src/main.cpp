// folio-agent: the per-user service behind the <folio-viewer> and
// <folio-fetch> elements of the platform's web pages.
//
//   folio-agent [--port N] [--home DIR]
//
// Listens on 127.0.0.1 only (default port 8766; 0 picks a free one) and
// prints "folio-agent listening on http://127.0.0.1:PORT" first. The home
// folder (default: the module folder, as the controls have it) holds
// config.ini (sections [ConfigInfo] and [Agent]), orvane.jpg and the
// instances' own folders.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "agent_server.hpp"
#include "folio/paths.hpp"

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "0"
#endif

namespace {

constexpr int kDefaultPort = 8766;

constexpr const char* kUsage =
    "usage: folio-agent [--port N] [--home DIR]\n"
    "\n"
    "Serves the <folio-viewer> and <folio-fetch> elements to the platform's web\n"
    "pages, on 127.0.0.1 only. Pages must be listed in AllowedOrigins, section\n"
    "[Agent] of config.ini in the home folder (origins separated by spaces).\n"
    "\n"
    "  --port N    port to listen on (default 8766; 0 picks a free port)\n"
    "  --home DIR  folder of config.ini and orvane.jpg (default: the module folder)\n"
    "  --help      this text\n"
    "  --version   the version\n";

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    folio::bridge::AgentOptions options;
    options.port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("folio-agent %s\n", FOLIO_VERSION);
            return 0;
        }
        if ((arg == "--port" || arg == "--home") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--home") {
                options.home = value;
            } else if (!ParsePort(value, options.port)) {
                std::fprintf(stderr, "folio-agent: bad port %s\n%s", value, kUsage);
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "folio-agent: unknown argument %s\n%s", arg.c_str(), kUsage);
        return 2;
    }
    if (options.home.empty())
        options.home = folio::paths::ModuleFolder(reinterpret_cast<const void*>(&main), {"orvane.jpg"});
    if (!folio::paths::MakeFolders(options.home)) {
        std::fprintf(stderr, "folio-agent: cannot use home folder %s\n", options.home.c_str());
        return 1;
    }
    options.userHome = folio::paths::HomeFolder();

    // SIGINT and SIGTERM end the agent cleanly: instances release their files.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    folio::bridge::AgentServer server(options);
    const int port = server.Bind();
    if (port <= 0) {
        std::fprintf(stderr, "folio-agent: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("folio-agent listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });
    const bool served = server.Listen();
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return served ? 0 : 1;
}
