/*
 * Makes an ext4 image file, attaches it to a loop device and mounts that; each step runs only when
 * the one before it worked, and the first failure stays in problem_. The destructor undoes the
 * mount and the loop device but leaves the image file.
 */
#include "testing/uml/ext4_image.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include "testing/shell.h"

namespace test::uml {

std::string Failure(const std::string& command) {
    const Ran ran = Run(command);
    return ran.ok ? std::string() : command + ": " + FirstLine(ran.output);
}

Ext4Image::Ext4Image(const std::string& image, const std::string& mountPoint, int megabytes) : mountPoint_(mountPoint) {
    ::mkdir(mountPoint_.c_str(), 0755);
    const std::string file = ShellQuoted(image);
    if (!(problem_ = Failure("truncate -s " + std::to_string(megabytes) + "M " + file + " && mkfs.ext4 -q " + file))
             .empty())
        return;
    const Ran loop = Run("losetup -f --show " + file);
    if (!loop.ok) {
        problem_ = "losetup: " + FirstLine(loop.output);
        return;
    }
    loopDevice_ = FirstLine(loop.output);
    problem_ = Failure("mount -t ext4 " + ShellQuoted(loopDevice_) + " " + ShellQuoted(mountPoint_));
}

Ext4Image::~Ext4Image() noexcept {
    // Empty when making or attaching the image failed; after a failed mount there is still a
    // device to detach.
    if (loopDevice_.empty()) return;
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    Run("losetup -d " + ShellQuoted(loopDevice_));
}

}  // namespace test::uml
