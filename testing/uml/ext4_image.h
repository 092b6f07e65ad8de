#pragma once
// An ext4 image mounted through a loop device inside the tests' own kernel
// (testing/uml): the volume a server there shares.

#include <string>

namespace test::uml {

class Ext4Image {
public:
    // Makes the image file `image` of `megabytes` and mounts it on
    // `mountPoint`, which it makes.
    Ext4Image(const std::string& image, const std::string& mountPoint, int megabytes);
    ~Ext4Image() noexcept;
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    // Empty when the image is mounted; else what failed.
    const std::string& problem() const { return problem_; }

private:
    std::string mountPoint_;
    std::string loopDevice_;
    std::string problem_;
};

// Runs `command` with /bin/sh; empty when it worked, else the command and
// the first line it printed.
std::string Failure(const std::string& command);

}  // namespace test::uml
