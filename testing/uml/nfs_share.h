#pragma once
// An NFS share on the loopback, inside the tests' own kernel (testing/uml):
// the kernel's NFS server exports a directory of an ext4 image, and the
// kernel's NFS client mounts it, as a NAS reaches a desktop. Needs the
// modules loop, nfsd, nfsv3 and nfsv4, and root (which the kernel's first
// process is).

#include <memory>
#include <string>

#include "testing/uml/ext4_image.h"

namespace test::uml {

class NfsServer {
public:
    // Makes the image below `parent`, exports its directory "share" to
    // 127.0.0.1 and starts the daemons.
    explicit NfsServer(const std::string& parent);
    ~NfsServer() noexcept;
    NfsServer(const NfsServer&) = delete;
    NfsServer& operator=(const NfsServer&) = delete;

    // Empty when the server runs; else what failed.
    const std::string& problem() const { return problem_; }
    // The exported directory, as the server side sees it: a file made here
    // is made by another program on the NAS.
    const std::string& exported() const { return exported_; }

    // Stops the server's threads: the share stops answering, as a NAS that
    // is switched off or unplugged.
    bool stop();
    // Starts them again.
    bool start();

private:
    std::string serverRoot_;
    std::string exported_;
    std::unique_ptr<Ext4Image> volume_;
    std::string problem_;
};

// The share mounted with the kernel's NFS client: `version` "3" or "4.2",
// `options` as mount -o takes them (soft or hard, timeouts).
class NfsMount {
public:
    NfsMount(const NfsServer& server, const std::string& mountPoint, const std::string& version,
             const std::string& options);
    ~NfsMount() noexcept;
    NfsMount(const NfsMount&) = delete;
    NfsMount& operator=(const NfsMount&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& path() const { return mountPoint_; }

private:
    std::string mountPoint_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace test::uml
