#pragma once
// An SMB share on the loopback, inside the tests' own kernel (testing/uml):
// Samba's smbd shares a directory of an ext4 image to guests, and the
// kernel's cifs client mounts it, as a desktop reaches a NAS. Needs the
// modules loop and cifs (with the crypto modules SMB 3 signs and seals with)
// and root (which the kernel's first process is). smbd listens on the
// loopback only and keeps its state under /run, which is the kernel's own.

#include <memory>
#include <string>

#include "testing/uml/ext4_image.h"

namespace test::uml {

class SmbServer {
public:
    // Makes the image below `parent` and shares its directory "share" as
    // "share", to guests, with Samba's defaults (case sensitive = auto).
    explicit SmbServer(const std::string& parent);
    ~SmbServer() noexcept;
    SmbServer(const SmbServer&) = delete;
    SmbServer& operator=(const SmbServer&) = delete;

    // Empty when the server runs; else what failed.
    const std::string& problem() const { return problem_; }
    // The shared directory, as the server side sees it: a file made here
    // is made by another program on the NAS.
    const std::string& shared() const { return shared_; }

    // Kills smbd and every process it started: the share stops answering,
    // as a NAS that is switched off.
    bool kill();
    // Starts smbd again and returns once it takes connections.
    bool start();

private:
    std::string serverRoot_;
    std::string shared_;
    std::unique_ptr<Ext4Image> volume_;
    std::string config_;
    std::string problem_;
};

// The share mounted with the kernel's cifs client: `version` as vers= takes
// it ("3.1.1", "1.0"), `options` as mount -o takes them (soft or hard).
class SmbMount {
public:
    SmbMount(const std::string& mountPoint, const std::string& version, const std::string& options);
    ~SmbMount() noexcept;
    SmbMount(const SmbMount&) = delete;
    SmbMount& operator=(const SmbMount&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& path() const { return mountPoint_; }

private:
    std::string mountPoint_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace test::uml
