// Starts folio-imaged on a free loopback port for one test and stops it again.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace folio::imageserver::testing {

// Forks and execs FOLIO_IMAGED with --port 0 and its stdout on a pipe. The first line it prints
// gives the port; each later line is read as a log line by NextLogLine. The destructor sends
// SIGTERM and reaps the process.
class ImageServer {
  public:
    // If pipe fails no process is started and port_ stays 0, which the tests catch with ASSERT_GT.
    explicit ImageServer(const std::string& root, int delayMs = 0) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> args = {FOLIO_IMAGED,           "--root", root, "--port", "0", "--delay",
                                         std::to_string(delayMs)};
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, stdout goes to the pipe and both original ends are closed. _exit(127)
            // ends the child if execv fails.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent closes the write end so that fgets sees end of file once the server exits.
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[512] = {};
        if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) {
            std::string text = line;
            // The port is the number after the last ":" before " (documents". Without that text,
            // find gives npos and rfind searches the whole line.
            size_t colon = text.rfind(':', text.find(" (documents"));
            if (colon != std::string::npos) port_ = std::atoi(text.c_str() + colon + 1);
        }
    }
    ~ImageServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // The wait blocks until the server has exited, so its port and pipe are released
            // before the next test.
            waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
    }
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/folio"; }
    // The next log line of the server ("" at its end).
    std::string NextLogLine() {
        char line[1024] = {};
        return output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr ? line : "";
    }

  private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
    int port_ = 0;
};

}  // namespace folio::imageserver::testing
