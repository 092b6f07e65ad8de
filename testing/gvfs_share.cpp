/*
 * Brings up a guest SMB share step by step: scratch folders and configuration, smbd, a private
 * D-Bus session with the gvfs daemons, then the mount made through them. Each step waits until the
 * one before can be used, and the first that fails leaves its reason in problem_ and has
 * everything started so far torn down. smbd and the session each lead a process group, so signals
 * sent to the negated pid reach their children too. A pid of -1 means nothing is running, which
 * makes stopping twice harmless.
 */
#include "testing/gvfs_share.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/shell.h"
#include "testing/waiting.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// A port of the loopback that nothing listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, which makes bind pick an unused one; getsockname then reads the
    // choice back. The result is 0 when either call fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A file that cannot be opened gives an empty text. Reading by stream also suits /proc files,
// whose reported size is 0.
std::string Text(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts `argv` in a process group of its own, its output to `log`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& log) {
    const pid_t pid = ::fork();
    // The parent leaves here, with -1 if fork failed; the rest runs in the child.
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Both files close on exec, but their dup2 copies do not, so the program keeps them just as
    // descriptors 0, 1 and 2.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    if (in >= 0) ::dup2(in, 0);
    // putenv stores the pointer and not a copy; the strings live in `environment`, which lasts
    // until the exec.
    for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execvp needs the closing null and returns only on failure. The child then ends with 127, the
    // shell's code for a command not found, and _exit skips the exit handlers inherited from the
    // parent.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Ends the process group `pid` leads: SIGTERM, then SIGKILL to what is left.
void EndGroup(pid_t& pid) {
    // Without this, -1 would become a signal to process 1, and 0 one to the caller's own group.
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    // waitpid gives 0 while the leader still runs, so this waits up to 100 * 20 ms = 2 s and reaps
    // it. Other members may outlive the leader, hence the SIGKILL to the group in either case.
    for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
    ::kill(-pid, SIGKILL);
    (void)::waitpid(pid, nullptr, WNOHANG);
    pid = -1;
}

// Looks for the mount point as a whole field, so /tmp/a/gvfs does not match /tmp/a/gvfs2, and for
// the type after the " - " separator. Reading the table does not touch the mount itself, which
// could block if its daemon hangs.
bool IsGvfsMount(const std::string& mountPoint) {
    std::istringstream lines(Text("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);)
        if (line.find(" " + mountPoint + " ") != std::string::npos &&
            line.find(" - fuse.gvfsd-fuse ") != std::string::npos)
            return true;
    return false;
}

}  // namespace

GvfsShare::GvfsShare(const std::string& directory)
    : directory_(directory), exported_(directory + "/share"), fuseMount_(directory + "/gvfs") {
    if (!start()) stopAll();
}

GvfsShare::~GvfsShare() { stopAll(); }

bool GvfsShare::start() {
    namespace fs = std::filesystem;
    for (const char* folder : {"share", "gvfs", "home", "run", "samba/lock", "samba/state", "samba/cache", "samba/pid",
                               "samba/private", "samba/ncalrpc"})
        fs::create_directories(directory_ + "/" + folder);
    // A runtime directory has to be accessible to its owner alone.
    fs::permissions(directory_ + "/run", fs::perms::owner_all);
    const int port = FreePort();
    const std::string samba = directory_ + "/samba";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // smbd reads it. Unknown users are mapped to the guest, which lets the mount go without a
    // password.
    std::ofstream(directory_ + "/smb.conf") << "[global]\n"
                                            << "server role = standalone server\n"
                                            << "interfaces = lo\nbind interfaces only = yes\n"
                                            << "smb ports = " << port << "\ndisable netbios = yes\n"
                                            << "lock directory = " << samba << "/lock\n"
                                            << "state directory = " << samba << "/state\n"
                                            << "cache directory = " << samba << "/cache\n"
                                            << "pid directory = " << samba << "/pid\n"
                                            << "private dir = " << samba << "/private\n"
                                            << "ncalrpc dir = " << samba << "/ncalrpc\n"
                                            << "passdb backend = tdbsam:" << samba << "/private/passdb.tdb\n"
                                            << "map to guest = Bad User\nguest account = root\n"
                                            << "load printers = no\nprinting = bsd\nprintcap name = /dev/null\n"
                                            << "disable spoolss = yes\n"
                                            << "[share]\npath = " << exported_ << "\n"
                                            << "guest ok = yes\nguest only = yes\nread only = no\n"
                                            << "force user = root\n";
    // In the foreground smbd keeps the pid that Spawn returned, and without a process group of its
    // own it stays in the one that is signalled later.
    smbd_ = Spawn(
        {"smbd", "--foreground", "--no-process-group", "--debug-stdout", "-d", "0", "-s", directory_ + "/smb.conf"}, {},
        directory_ + "/smbd.log");
    if (!test::WaitUntil([&] { return test::ListensOnLoopback(port); }, 30s)) {
        problem_ = "smbd does not listen on port " + std::to_string(port) + ": " + Text(directory_ + "/smbd.log");
        return false;
    }

    // A session bus of the share's own, with gvfs's daemon in it (its FUSE
    // view started apart, on the scratch directory) and nothing of it kept
    // in the user's home or runtime folder.
    const std::vector<std::string> environment = {"HOME=" + directory_ + "/home",
                                                  "XDG_RUNTIME_DIR=" + directory_ + "/run",
                                                  "GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1", "GIO_USE_VFS=gvfs"};
    const std::string bus = directory_ + "/bus";
    // The bus address is written aside and renamed, so the file never holds half of it. The script
    // waits for gvfsd to own its bus name before starting the FUSE view; exec puts that in the
    // shell's place, so the session lasts as long as the view does.
    const std::string script = "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > " + ShellQuoted(bus + ".new") + " && mv " +
                               ShellQuoted(bus + ".new") + " " + ShellQuoted(bus) +
                               " && { /usr/libexec/gvfsd --no-fuse & } && "
                               "gdbus wait --session --timeout 30 org.gtk.vfs.Daemon && "
                               "exec /usr/libexec/gvfsd-fuse -f " +
                               ShellQuoted(fuseMount_);
    session_ = Spawn({"dbus-run-session", "--", "/bin/sh", "-c", script}, environment, directory_ + "/session.log");
    // The 40 s leave room for the script's own wait of up to 30 s.
    if (!test::WaitUntil([&] { return IsGvfsMount(fuseMount_); }, 40s)) {
        problem_ = "gvfsd-fuse did not mount " + fuseMount_ + ": " + Text(directory_ + "/session.log");
        return false;
    }

    // gio is started from this process, outside the session, so it needs the same variables and
    // the saved bus address to reach the private gvfsd. With input from /dev/null, a prompt meets
    // end of file instead of waiting.
    std::string command = "env";
    for (const std::string& variable : environment) command += " " + ShellQuoted(variable);
    command += " DBUS_SESSION_BUS_ADDRESS=" + ShellQuoted(Text(bus)) + " timeout 60 gio mount -a smb://" + server_ +
               ":" + std::to_string(port) + "/share </dev/null";
    const Ran mounted = Run(command);
    path_ = fuseMount_ + "/smb-share:port=" + std::to_string(port) + ",server=" + server_ + ",share=share";
    struct stat st {};
    // The mount is made in gvfsd and shown by gvfsd-fuse, so gio's success alone does not prove
    // that the folder can be reached.
    if (!mounted.ok || ::stat(path_.c_str(), &st) != 0) {
        problem_ = "gio mount failed: " + mounted.output;
        return false;
    }
    return true;
}

// The session and its mount stay up, so programs see a share whose server is gone. The wait can
// block because SIGKILL cannot be ignored.
void GvfsShare::killServer() {
    if (smbd_ <= 0) return;
    ::kill(-smbd_, SIGKILL);
    (void)::waitpid(smbd_, nullptr, 0);
    smbd_ = -1;
}

// The session goes first, while smbd can still answer it. A mount that outlives its daemon is then
// detached lazily, which works even when it is busy.
void GvfsShare::stopAll() {
    EndGroup(session_);
    if (IsGvfsMount(fuseMount_)) (void)Run("fusermount3 -u -z " + ShellQuoted(fuseMount_));
    EndGroup(smbd_);
}

}  // namespace test
