/*
 * Runs a FUSE daemon as a child process that shows a backing directory at a mount point, and
 * controls it by signals. The constructor makes both directories, starts the daemon and polls
 * until the mount appears; the destructor thaws, unmounts and reaps it. The daemon's pid is the
 * state that the methods share: it is positive from a successful start until the child is reaped
 * or given up. The daemon and the unmount tools append to one log, whose end goes into the message
 * when the mount does not come up.
 */
#include "testing/slow_volume/slow_volume.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace test {
namespace {

using namespace std::chrono_literals;

// Starts `argv` with stdout and stderr going to `logFile`; the child's pid,
// or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> pointers;
    // posix_spawnp wants pointers to non-const char but does not change the strings; they stay
    // owned by `argv`, which outlives the call.
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in order, so stdout is already the log when stderr is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Whether the child ended within `timeout` (and is reaped).
bool Reaped(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means that there is no such child left to wait for, so it counts as ended too.
        if (result == pid || (result < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

bool Succeeds(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t pid = Spawn(argv, logFile);
    if (pid < 0) return false;
    int status = 0;
    // A signal can interrupt the wait; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

bool CurrentDirectoryIsBelow(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    return current != nullptr && std::string_view(current.get()).starts_with(path);
}

dev_t DeviceOf(const std::string& path) {
    struct stat st {};
    // 0 stands for a failed stat, which waitForMount() takes as not mounted yet.
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

SlowVolume::SlowVolume(const std::string& parent, const SlowVolumeOptions& options)
    : backing_(parent + "/slow-backing"),
      mountPoint_(options.mountPoint.empty() ? parent + "/slow" : options.mountPoint),
      logFile_(parent + "/slow_volume.log") {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        unavailable_ = "/dev/fuse is missing here: no FUSE volume can be mounted";
        return;
    }
    if ((::mkdir(backing_.c_str(), 0755) != 0 && errno != EEXIST) ||
        (::mkdir(mountPoint_.c_str(), 0755) != 0 && errno != EEXIST)) {
        problem_ = "cannot make the directories of the slow volume below " + parent;
        return;
    }
    std::vector<std::string> argv = {SLOW_VOLUME_DAEMON,
                                     backing_,
                                     mountPoint_,
                                     "--delay-us=" + std::to_string(options.delay.count()),
                                     "--read-bytes-per-second=" + std::to_string(options.readBytesPerSecond),
                                     "--slowed-delay-us=" + std::to_string(options.slowedDelay.count())};
    if (options.refuseNoReplace) argv.push_back("--refuse-no-replace");
    // Read before the daemon starts: afterwards the mount might already be there, and no change of
    // device would be seen.
    const dev_t unmounted = DeviceOf(mountPoint_);
    daemon_ = Spawn(argv, logFile_);
    if (daemon_ < 0) {
        problem_ = std::string("cannot start ") + SLOW_VOLUME_DAEMON;
        return;
    }
    // After a timeout `daemon_` stays set, so the destructor still unmounts and ends the daemon.
    if (!waitForMount(unmounted)) problem_ = "the slow volume did not come up:\n" + Tail(logFile_);
}

SlowVolume::~SlowVolume() noexcept {
    unmount();
    ::rmdir(mountPoint_.c_str());
}

// Mounted once the mount point lies on another device than before; the
// daemon's end before that is a failure.
bool SlowVolume::waitForMount(dev_t unmounted) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        int status = 0;
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            // waitpid has reaped the child here, so its pid may be reused: forgetting it keeps
            // later signals from reaching another process.
            daemon_ = -1;
            return false;
        }
        const dev_t device = DeviceOf(mountPoint_);
        if (device != 0 && device != unmounted) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

void SlowVolume::freeze() {
    // The check matters because kill() with -1 would signal every process it may.
    if (daemon_ > 0 && ::kill(daemon_, SIGSTOP) == 0) frozen_ = true;
}

void SlowVolume::slowDown() {
    // If the daemon is frozen, the signal stays pending until thaw().
    if (daemon_ > 0) ::kill(daemon_, SIGUSR1);
}

void SlowVolume::thaw() {
    if (frozen_ && ::kill(daemon_, SIGCONT) == 0) frozen_ = false;
}

void SlowVolume::unmount() noexcept {
    if (daemon_ <= 0) return;
    // A stopped daemon could neither answer calls nor end after the unmount, so it has to run
    // again first.
    thaw();
    // A current directory on the volume would keep it busy and make the plain unmount fail.
    if (CurrentDirectoryIsBelow(mountPoint_)) (void)::chdir("/");
    // A program that has just ended may still hold the volume for a moment:
    // try a few times, then detach it lazily.
    bool done = false;
    // With 20 attempts and 50 ms after each failure, the pauses add up to one second at most.
    for (int attempt = 0; attempt < 20 && !done; ++attempt) {
        done = Succeeds({"fusermount3", "-u", mountPoint_}, logFile_);
        if (!done) std::this_thread::sleep_for(50ms);
    }
    if (!done) Succeeds({"fusermount3", "-uz", mountPoint_}, logFile_);
    // Unmounted, the daemon leaves its loop and ends.
    if (!Reaped(daemon_, 10s)) {
        ::kill(daemon_, SIGKILL);
        // A killed child remains a zombie until it is waited for.
        Reaped(daemon_, 10s);
    }
    daemon_ = -1;
}

}  // namespace test
