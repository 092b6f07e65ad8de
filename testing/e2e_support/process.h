#pragma once
// Child processes for the end-to-end tests and the window benchmark: the X
// server, the window manager and the program under test. Each child runs in
// a process group of its own and is ended with that group when its owner
// goes, so a failed test never leaves a server or a window behind.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/waiting.h"

namespace e2e {

using namespace std::chrono_literals;

struct Launch {
    std::vector<std::string> argv = {};         // argv[0] is looked up in PATH
    std::vector<std::string> environment = {};  // "NAME=value", added to or replacing this process's own
    std::string workingDirectory = {};          // empty: this process's
    std::string logFile = {};                   // stdout and stderr go here; empty: /dev/null
    int inheritedFd = -1;                       // one descriptor the child keeps open
};

class ChildProcess {
public:
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status (or 128 + signal) once the child has ended within
    // `timeout`; nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM to the whole group, SIGKILL after a grace period.
    void stop();

private:
    bool reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The full path of a program found in PATH, or empty.
std::string FindProgram(const std::string& name);

// Runs a command to its end and returns its exit status; a command still
// running after `timeout` is killed and counts as failed.
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               std::chrono::milliseconds timeout = 10s);

using test::WaitUntil;

// Reads what a file descriptor delivers up to the first newline, waiting at
// most `timeout`; nothing when the line did not come in time.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout);

// Puts this process, and every process it starts from now on (the X server,
// the program), ahead of the machine's other work: nice -10. So a test that
// times the program's answers measures the program, not how busy the
// machine is. Only root may; for others nothing changes.
void RunAheadOfOtherWork();

// The last lines of a log file, for the message of a failed test, without
// the lines of a Wayland protocol trace.
std::string LogTail(const std::string& path, int lines = 30);

}  // namespace e2e
