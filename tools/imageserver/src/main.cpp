// folio-imaged: the sample image server. Answers GET <any path>/getimage?yxbh=N
// from a documents folder (see documents.hpp), one log line per request.
//
//   folio-imaged [--root DIR] [--port P] [--bind ADDRESS] [--delay MS]
//
// --port 0 picks a free port; the port in use is printed on the first line:
// "folio-imaged listening on http://ADDRESS:PORT".
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "documents.hpp"

namespace {

// Defaults used when an option is not given: documents in the working folder, port 8765 on the
// loopback address, and no delay.
struct Options {
    std::string root = ".";
    int port = 8765;
    std::string bind = "127.0.0.1";
    int delayMs = 0;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value; an option given last without one fails the parse.
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (arg == "--root") {
            options.root = value;
        } else if (arg == "--port") {
            // atoi turns text that is not a number into 0, which for --port means a free port.
            options.port = std::atoi(value.c_str());
        } else if (arg == "--bind") {
            options.bind = value;
        } else if (arg == "--delay") {
            options.delayMs = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    // Ranges are checked once all options are read; a negative delay or a port outside 0..65535
    // fails.
    return options.port >= 0 && options.port <= 65535 && options.delayMs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: folio-imaged [--root DIR] [--port P] [--bind ADDRESS] [--delay MS]\n");
        return 2;
    }
    folio::imageserver::DocumentStore store(options.root);
    httplib::Server server;

    // The pattern matches any path ending in /getimage; a missing yxbh gives an empty number,
    // which AnswerFor turns into the count-0 answer.
    server.Get(R"(.*/getimage)", [&](const httplib::Request& request, httplib::Response& response) {
        // Each reply is held for delayMs before the lookup.
        if (options.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
        folio::imageserver::Answer answer = store.AnswerFor(request.get_param_value("yxbh"));
        response.set_content(std::move(answer.body), "application/octet-stream");
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::string query;
        // Rebuilds the query for the log line from the parsed parameters, in the order
        // request.params keeps them.
        for (const auto& [key, value] : request.params)
            query += (query.empty() ? "?" : "&") + key + "=" + value;
        std::printf("%s %s%s -> %d, %zu bytes\n", request.method.c_str(), request.path.c_str(), query.c_str(),
                    response.status, response.body.size());
        std::fflush(stdout);
    });

    int port = options.port;
    if (port == 0) {
        // bind_to_any_port returns the chosen port or a negative value on failure; both branches
        // leave a non-positive port when binding fails.
        port = server.bind_to_any_port(options.bind.c_str());
    } else if (!server.bind_to_port(options.bind.c_str(), port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "folio-imaged: cannot listen on %s:%d\n", options.bind.c_str(), options.port);
        return 1;
    }
    std::printf("folio-imaged listening on http://%s:%d (documents in %s)\n", options.bind.c_str(), port,
                options.root.c_str());
    std::fflush(stdout);
    // listen_after_bind blocks, serving requests on the bound socket until the server stops.
    return server.listen_after_bind() ? 0 : 1;
}
