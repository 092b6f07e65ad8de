#pragma once
// Mounts that only the test and the programs it starts see: the test process
// moves into a mount namespace of its own, whose mounts propagate to no
// other namespace and end with the last process in it. So a test can put a
// volume where a desktop mounts removable media (/media, /mnt) without
// touching the machine's own mounts, and nothing it mounted outlives it.
// Only root may (CAP_SYS_ADMIN).

#include <string>

namespace e2e {

// Moves this process, and every process it starts from now on, into the
// namespace. Empty when done (or done before); else why not.
std::string EnterPrivateMountNamespace();

// An empty tmpfs over `directory` in that namespace while the object lives,
// hiding what is there; entered first if need be.
class TmpfsOver {
public:
    explicit TmpfsOver(std::string directory);
    ~TmpfsOver();
    TmpfsOver(const TmpfsOver&) = delete;
    TmpfsOver& operator=(const TmpfsOver&) = delete;

    // Why there is no tmpfs; empty when there is.
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return directory_; }

private:
    std::string directory_;
    std::string problem_;
};

}  // namespace e2e
