/*
 * Finds programs, starts them as children in process groups of their own, collects their exit
 * status and ends them, and reads what they write. A child's end is noticed in reap(), which fills
 * status_ once; running(), waitForExit() and stop() build on it, and RunCommand() is a
 * ChildProcess that lives for one call. ReadLine() and LogTail() need no child: one reads a
 * descriptor against a deadline, the other a log file.
 */
#include "testing/e2e_support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

std::string NameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

// This process's environment with `changes` put in.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    // An inherited entry is dropped when a change has its name, so the child does not get both.
    // Names repeated within `changes` are passed on as they are.
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string assignment = *entry;
        bool replaced = false;
        for (const std::string& change : changes) replaced = replaced || NameOf(change) == NameOf(assignment);
        if (!replaced) merged.push_back(assignment);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve has used
// them; the null pointer marks the end for it.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A line of a Wayland client's protocol trace: "[1178303.050]  -> ...". The
// trace drowns what a failed test needs to show (a warning, a protocol
// error), so a log's tail leaves it out.
bool IsProtocolTrace(const std::string& line) {
    // In "[1178303.050]  -> ..." the first character that is no digit or dot is at 12, where "] "
    // begins. In "[warning] x" it is at 1, not 8, so that line is kept.
    const std::size_t close = line.find("] ");
    return line.starts_with('[') && close != std::string::npos && close > 1 &&
           line.find_first_not_of("0123456789.", 1) == close;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        // Without the min, npos + 1 would wrap to 0 and the search would start over. "/a:/b" gives
        // 0 to 2, then 3 to 5; then start is 6 and the loop ends.
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string candidate = directories.substr(start, end - start) + "/" + name;
        struct stat info {};
        // Directories can carry execute permission too, so access() alone would accept one.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ChildProcess::ChildProcess(const Launch& launch) {
    // Looked up in this process's PATH, even when launch.environment sets another. An empty argv
    // throws here.
    const std::string program = FindProgram(launch.argv.at(0));
    if (program.empty()) throw std::runtime_error("program not found: " + launch.argv[0]);

    // Everything the child needs is prepared before fork: after it, the
    // child calls only what is safe in a copy of a process with threads.
    std::vector<std::string> arguments = launch.argv;
    std::vector<std::string> environment = MergedEnvironment(launch.environment);
    std::vector<char*> argv = CStrings(arguments);
    std::vector<char*> envp = CStrings(environment);
    const std::string log = launch.logFile.empty() ? "/dev/null" : launch.logFile;
    // Appending keeps what the log already holds; ToplevelTrace starts reading at the size found
    // before the launch. The dup2 copies do not inherit close-on-exec, so they survive execve.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) throw std::runtime_error("cannot open " + log + ": " + std::strerror(errno));

    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(output);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // The owner sees 126, or 127 when execve fails, as an ordinary exit status; the
        // constructor does not throw for either.
        if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0) ::_exit(126);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        // Clears close-on-exec in the child alone; this process's descriptor keeps its flag.
        if (launch.inheritedFd >= 0) ::fcntl(launch.inheritedFd, F_SETFD, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // Also from this side, so that stop() finds the group even if the child
    // has not run yet.
    ::setpgid(pid_, pid_);
    ::close(output);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::reap(int options) {
    // A collected pid may be given to another process, so it is not waited for again.
    if (status_) return true;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, options);
    if (result == 0) return false;
    if (result < 0) {
        status_ = -1;  // not ours any more: nothing left to wait for
        return true;
    }
    // A child ended by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::running() { return !reap(WNOHANG); }

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (!WaitUntil([&] { return reap(WNOHANG); }, timeout, 5ms)) return std::nullopt;
    return status_;
}

void ChildProcess::stop() {
    // Negated below, -1 would address process 1, and 0 the caller's own group.
    if (pid_ <= 0) return;
    if (running()) {
        ::kill(-pid_, SIGTERM);
        // The grace period watches the group's leader only; once that has ended, the rest get
        // SIGKILL at once.
        if (!waitForExit(3s)) {
            ::kill(-pid_, SIGKILL);
            reap(0);
        }
    }
    // Whatever the child started in its group goes with it.
    ::kill(-pid_, SIGKILL);
}

int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               std::chrono::milliseconds timeout) {
    ChildProcess command(Launch{.argv = argv, .environment = environment});
    const std::optional<int> status = command.waitForExit(timeout);
    // On a timeout the status is -1, and the destructor then ends the command.
    return status.value_or(-1);
}

std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        // One byte at a time, so that whatever follows the newline stays in the descriptor for the
        // next reader.
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0) return std::nullopt;  // the writer went away
        if (c == '\n') return line;
        line += c;
    }
}

std::string LogTail(const std::string& path, int lines) {
    std::ifstream file(path);
    std::deque<std::string> tail;
    for (std::string line; std::getline(file, line);) {
        // Skipped before counting, so trace lines do not push others out of the tail.
        if (IsProtocolTrace(line)) continue;
        tail.push_back(line);
        if (static_cast<int>(tail.size()) > lines) tail.pop_front();
    }
    std::string text;
    for (const std::string& line : tail) text += "  | " + line + "\n";
    return text;
}

void RunAheadOfOtherWork() {
    // Being static, this is tried once per process; a refusal is not retried.
    static const bool ahead = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    (void)ahead;
}

}  // namespace e2e
