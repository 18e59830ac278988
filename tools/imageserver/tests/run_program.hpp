// Runs a program with arguments (no shell) and returns its exit code and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace folio::imageserver::testing {

struct ProgramResult {
    int exitCode = -1;
    std::string output;
};

// Spawns through PATH with stdout on a pipe and stderr sent to /dev/null. The output is read to
// end of file before waitpid, so a child that writes more than the pipe holds cannot block.
// exitCode stays -1 when the spawn fails or the child ends without a normal exit.
inline ProgramResult RunProgram(std::vector<std::string> args) {
    ProgramResult result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, read would never see end of file.
    close(out[1]);
    char buffer[4096];
    // Reading stops at end of file or on an error (n < 0).
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    // When the spawn fails no child exists to wait for.
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace folio::imageserver::testing
