#pragma once
// A camera card's file system on an image file, mounted through FUSE: FAT
// (FAT32, or the FAT12 and FAT16 of small cards) with fusefat, exFAT with
// exfat-fuse on a loop device. Such mounts have
// neither the no-replace rename nor hard links. Inside a kernel of the tests'
// own (testing/uml), the kernel's vfat and exfat mount them instead, as a
// desktop mounts a card. Used by the tests and the benchmarks of the core;
// plain C++ so that both can link it.

#include <string>

namespace test {

enum class VolumeKind { Fat, ExFat, Fat12, Fat16 };  // Fat: FAT32

const char* NameOf(VolumeKind kind);

enum class Driver {
    Fuse,
    // The kernel's own driver of the kind, vfat or exfat, on a loop device,
    // with the options a desktop mounts a card with; only where the process
    // may mount (in the tests' own kernel). A FAT image has clusters of one
    // sector, so that a directory's cluster holds 16 entries and a few files
    // cross it; an exFAT image has the clusters it is made with.
    Kernel,
    KernelVfat = Kernel,
};

// An image of `kind` made and mounted below `parent`; unmounted, and its loop
// device detached, when the object goes, whatever happened meanwhile.
class MountedVolume {
public:
    // `clusterBytes`: the clusters of an exFAT image through the kernel
    // (mkfs.exfat's own choice where 0).
    MountedVolume(VolumeKind kind, const std::string& parent, int megabytes = 64, Driver driver = Driver::Fuse,
                  int clusterBytes = 0);
    ~MountedVolume() noexcept;
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    // Mounted: the volume is ready. Otherwise one of the two reasons below
    // says why not.
    bool mounted() const { return isMounted_ && problem_.empty(); }
    // Set when this machine cannot mount FUSE volumes at all (no /dev/fuse,
    // no free loop device), or the tests' own kernel has no exfat module
    // and CI is not set: tests skip with it.
    const std::string& unavailable() const { return unavailable_; }
    // Set when the machine could, but making or mounting the volume failed
    // (a tool missing or broken): tests fail with it.
    const std::string& problem() const { return problem_; }

    const std::string& path() const { return mountPoint_; }
    // Makes a new empty directory on the volume and returns its path.
    std::string freshDirectory();
    // Mounts the volume again, read-only, as a write-protected card.
    bool remountReadOnly();
    // Ends the volume's FUSE daemon at once (SIGKILL), as a crash or a card
    // reader pulled from a running system would, then mounts the volume
    // again: what the driver had not written to the image is gone.
    bool crashAndRemount();
    // Unmounts the volume and checks its file system without changing it
    // (fsck.fat -n, fsck.exfat -n): empty when it is sound, else what the
    // check found.
    std::string unmountAndCheck();
    // The same check, after which the volume is mounted again as it was.
    std::string checkAndMountAgain();

private:
    bool format(const std::string& image);
    void mount(bool readOnly);
    void detach() noexcept;
    bool isFat() const { return kind_ != VolumeKind::ExFat; }
    const char* kernelType() const;
    std::string kernelOptions() const;
    void mountWithKernel(bool readOnly);

    VolumeKind kind_;
    Driver driver_;
    int clusterBytes_;
    std::string parent_;
    std::string device_;  // what is mounted: the image, or its loop device
    std::string mountPoint_;
    std::string loopDevice_;
    std::string unavailable_;
    std::string problem_;
    bool isMounted_ = false;
    bool readOnly_ = false;
    int directories_ = 0;
};

// Creates `path` as another program would that takes care never to replace
// a file: only where the name is free (O_EXCL). The file holds "newcomer".
// Whether it could.
bool AddNewcomer(const std::string& path);

}  // namespace test
