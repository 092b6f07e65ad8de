#include "testing/uml/nfs_share.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/shell.h"

namespace test::uml {

NfsServer::NfsServer(const std::string& parent)
    : serverRoot_(parent + "/nfs-server"),
      exported_(serverRoot_ + "/share"),
      volume_(std::make_unique<Ext4Image>(parent + "/nfs-server.img", serverRoot_, 64)) {
    if (!(problem_ = volume_->problem()).empty()) return;
    ::mkdir(exported_.c_str(), 0777);
    // A grace period of the shortest length the server takes: a version 4
    // server refuses renames during it, after each start.
    problem_ = Failure(
        "mount -t nfsd nfsd /proc/fs/nfsd && echo 10 >/proc/fs/nfsd/nfsv4gracetime && "
        "echo 10 >/proc/fs/nfsd/nfsv4leasetime && rpcbind -w && "
        "exportfs -o rw,sync,no_subtree_check,no_root_squash,fsid=0 127.0.0.1:" +
        ShellQuoted(exported_) + " && rpc.mountd");
    if (problem_.empty()) start();
}

NfsServer::~NfsServer() noexcept { stop(); }

bool NfsServer::stop() { return Run("rpc.nfsd 0").ok; }

bool NfsServer::start() {
    const std::string failed = Failure("rpc.nfsd 2");
    if (problem_.empty()) problem_ = failed;
    return failed.empty();
}

NfsMount::NfsMount(const NfsServer& server, const std::string& mountPoint, const std::string& version,
                   const std::string& options)
    : mountPoint_(mountPoint) {
    ::mkdir(mountPoint_.c_str(), 0755);
    // Version 4 sees the export (fsid=0) as the root of the server; version 3
    // mounts it by its path, without the lock daemon.
    const bool four = version.starts_with('4');
    const std::string source = "127.0.0.1:" + (four ? std::string("/") : server.exported());
    const std::string all = "vers=" + version + "," + options + (four ? "" : ",nolock");
    problem_ = Failure("mount -t nfs -o " + all + " " + ShellQuoted(source) + " " + ShellQuoted(mountPoint_));
    mounted_ = problem_.empty();
}

NfsMount::~NfsMount() noexcept {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_FORCE | MNT_DETACH);
    ::rmdir(mountPoint_.c_str());
}

}  // namespace test::uml
