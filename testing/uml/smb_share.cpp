/*
 * Runs Samba's smbd over a directory of an ext4 image and mounts that share with the kernel's cifs
 * client. The server writes its configuration once, and each start reads it again, so a share can
 * be killed and brought back with the same settings and files. A mount takes no server object: it
 * reaches whatever answers on the loopback, so a server has to be running first. Failures are kept
 * as text in `problem_` rather than thrown.
 */
#include "testing/uml/smb_share.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "testing/shell.h"
#include "testing/waiting.h"

namespace test::uml {
namespace {

// Where smbd keeps its state, its pid file and its logs.
constexpr const char* kState = "/run/smb-test";
// The mount passes no port option, so this must stay the port the cifs client tries by itself.
constexpr int kPort = 445;

// How long smbd may take to start or to end.
constexpr auto kDaemonLimit = std::chrono::seconds(30);

// NT1 as the lowest protocol lets a "1.0" mount connect, and the forced root user lets guests
// write whatever the directory's owner is.
std::string Config(const std::string& shared) {
    const std::string state = kState;
    return "[global]\n"
           "  interfaces = lo\n"
           "  bind interfaces only = yes\n"
           "  smb ports = " +
           std::to_string(kPort) +
           "\n"
           "  disable netbios = yes\n"
           "  map to guest = Bad User\n"
           "  server min protocol = NT1\n"
           "  lock directory = " +
           state +
           "/lock\n"
           "  state directory = " +
           state +
           "/state\n"
           "  cache directory = " +
           state +
           "/cache\n"
           "  private dir = " +
           state +
           "/private\n"
           "  ncalrpc dir = " +
           state +
           "/ncalrpc\n"
           "  pid directory = " +
           state +
           "\n"
           "  log file = " +
           state +
           "/log.%m\n"
           "  load printers = no\n"
           "  printing = bsd\n"
           "  printcap name = /dev/null\n"
           "  disable spoolss = yes\n"
           "[share]\n"
           "  path = " +
           shared +
           "\n"
           "  guest ok = yes\n"
           "  read only = no\n"
           "  force user = root\n";
}

}  // namespace

SmbServer::SmbServer(const std::string& parent)
    : serverRoot_(parent + "/smb-server"),
      shared_(serverRoot_ + "/share"),
      volume_(std::make_unique<Ext4Image>(parent + "/smb-server.img", serverRoot_, 256)),
      config_(std::string(kState) + "/smb.conf") {
    if (!(problem_ = volume_->problem()).empty()) return;
    ::mkdir(shared_.c_str(), 0777);
    // The empty entry makes the state directory itself and must come first, as mkdir makes no
    // parents.
    for (const char* sub : {"", "/lock", "/state", "/cache", "/private", "/ncalrpc"})
        ::mkdir((std::string(kState) + sub).c_str(), 0755);
    std::ofstream(config_) << Config(shared_);
    start();
}

// Runs before the members are destroyed, so smbd is ended while `volume_` still exists.
SmbServer::~SmbServer() noexcept { kill(); }

bool SmbServer::kill() {
    // smbd as a daemon leads a process group of its own, with the processes
    // that serve each connection.
    std::ifstream pidFile(std::string(kState) + "/smbd.pid");
    pid_t pid = 0;
    // Negated below, 1 would signal every process and 0 this process's own group.
    if (!(pidFile >> pid) || pid <= 1) return false;
    if (::kill(-pid, SIGKILL) != 0) return false;
    ::unlink((std::string(kState) + "/smbd.pid").c_str());
    // Gone once nothing takes connections on its port any more.
    return test::WaitUntil([] { return !test::ListensOnLoopback(kPort); }, kDaemonLimit);
}

bool SmbServer::start() {
    const std::string failed = Failure("smbd -D -s " + ShellQuoted(config_));
    // An earlier problem is kept, so the first cause stays the one told.
    if (problem_.empty()) problem_ = failed;
    if (!failed.empty()) return false;
    // The daemon takes connections a moment after its start.
    if (test::WaitUntil([] { return test::ListensOnLoopback(kPort); }, kDaemonLimit)) return true;
    problem_ = "smbd takes no connections";
    return false;
}

SmbMount::SmbMount(const std::string& mountPoint, const std::string& version, const std::string& options)
    : mountPoint_(mountPoint) {
    ::mkdir(mountPoint_.c_str(), 0755);
    const std::string all = "vers=" + version + ",guest,ip=127.0.0.1" + (options.empty() ? "" : "," + options);
    problem_ = Failure("mount -t cifs -o " + all + " //127.0.0.1/share " + ShellQuoted(mountPoint_));
    mounted_ = problem_.empty();
}

SmbMount::~SmbMount() noexcept {
    // Forced and detached, so that a dead server or an open file does not hold up the unmount.
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_FORCE | MNT_DETACH);
    ::rmdir(mountPoint_.c_str());
}

}  // namespace test::uml
