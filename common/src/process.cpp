/*
 * Launches an external program detached from the caller and reports, through the optional error
 * string, whether it could be started. The caller waits only for a short-lived middle child, and
 * fork or exec failures further down reach it as an errno sent through a pipe.
 */
#include "folio/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace folio::process {

// Double fork: the grandchild runs the program and is adopted by init, so no
// zombie is left behind. A close-on-exec pipe tells whether exec succeeded.
bool StartDetached(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2];
    // Because of O_CLOEXEC the write end closes on a successful exec, so the parent's read returns
    // 0 bytes and the call succeeds.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        if (error) *error = std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        close(pipeFds[0]);
        // The new session separates the program from the caller's terminal.
        setsid();
        pid_t grandchild = fork();
        if (grandchild < 0) {
            int err = errno;
            (void)!write(pipeFds[1], &err, sizeof err);
            _exit(1);
        }
        if (grandchild > 0) _exit(0);
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            // Only stdin is redirected to /dev/null; stdout and stderr stay inherited.
            dup2(devNull, STDIN_FILENO);
            if (devNull > STDERR_FILENO) close(devNull);
        }
        execvp(args[0], args.data());
        int err = errno;
        (void)!write(pipeFds[1], &err, sizeof err);
        _exit(127);
    }
    close(pipeFds[1]);
    int childErrno = 0;
    ssize_t got;
    do {
        got = read(pipeFds[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(pipeFds[0]);
    int status = 0;
    // Reaps the middle child, which exits right after the second fork.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a read of a full errno value counts as a failure to start.
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        if (error) *error = argv[0] + ": " + std::strerror(childErrno);
        return false;
    }
    return true;
}

}  // namespace folio::process
