#pragma once
// A slow volume for the tests: a scratch directory mirrored through a FUSE
// passthrough (slow_volume_daemon) that makes every metadata call (lookup,
// stat, readdir, rename, link, unlink, create, fsync...) wait, as a card in
// a USB reader or a network share does. Plain C++, so that the core's tests,
// the end-to-end tests and the benchmarks can all use it.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace test {

struct SlowVolumeOptions {
    // Added to each metadata call.
    std::chrono::microseconds delay{0};
    // Reads go no faster than this; 0: as fast as the disk.
    unsigned long long readBytesPerSecond = 0;
    // The no-replace rename flag is refused with EINVAL, as NFS does, so a
    // program renames there by a hard link and an unlink.
    bool refuseNoReplace = false;
    // The delay of each metadata call after slowDown().
    std::chrono::microseconds slowedDelay{0};
    // Where the slow view is mounted (made if missing, removed when the
    // volume goes); empty: below the parent.
    std::string mountPoint = {};
};

// Mounted below `parent` while the object lives: the backing directory and
// the mount point (unless the options name one) are made there, and the
// volume is unmounted, and its daemon waited for, when the object goes,
// whatever happened meanwhile.
class SlowVolume {
public:
    SlowVolume(const std::string& parent, const SlowVolumeOptions& options);
    ~SlowVolume() noexcept;
    SlowVolume(const SlowVolume&) = delete;
    SlowVolume& operator=(const SlowVolume&) = delete;

    bool mounted() const { return daemon_ > 0 && problem_.empty() && unavailable_.empty(); }
    // Set when this machine cannot mount FUSE volumes (no /dev/fuse): tests
    // skip with it.
    const std::string& unavailable() const { return unavailable_; }
    // Set when it could, but the volume did not come up: tests fail with it.
    const std::string& problem() const { return problem_; }

    // The slow view, for the program under test.
    const std::string& path() const { return mountPoint_; }
    // The same files without the delay, for the test to look at: what it
    // finds here is what is on the volume.
    const std::string& backing() const { return backing_; }

    // Stops the daemon: every call on the volume then waits, as on a share
    // whose server has gone, until thaw() (or the object goes).
    void freeze();
    void thaw();
    // From now on every metadata call waits the options' slowedDelay.
    void slowDown();

private:
    bool waitForMount(dev_t unmounted);
    void unmount() noexcept;

    std::string backing_;
    std::string mountPoint_;
    std::string logFile_;
    std::string unavailable_;
    std::string problem_;
    pid_t daemon_ = -1;
    bool frozen_ = false;
};

}  // namespace test
