#include "testing/e2e_support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace e2e {

std::string EnterPrivateMountNamespace() {
    static bool entered = false;
    if (entered) return {};
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("cannot make a mount namespace of the test's own (only root may): ") + std::strerror(errno);
    // The copied mounts stay peers of the host's unless made private: a
    // mount made here would then show up there too.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the test's mounts private: ") + std::strerror(errno);
    entered = true;
    return {};
}

TmpfsOver::TmpfsOver(std::string directory) : directory_(std::move(directory)) {
    problem_ = EnterPrivateMountNamespace();
    if (problem_.empty() && ::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        problem_ = "cannot mount a tmpfs on " + directory_ + ": " + std::strerror(errno);
}

TmpfsOver::~TmpfsOver() {
    if (problem_.empty()) ::umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace e2e
