#pragma once
// Runs a program inside a Linux kernel of its own: user-mode Linux, a real
// kernel run as an ordinary process, whose root is this machine's own root
// (through hostfs). The kernel's own drivers are there (vfat, the NFS client
// and server, loop devices), and mounting asks nothing of the machine. One
// boot takes a few seconds, so a test binary runs all its cases in one.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace test::uml {

// Whether this process runs inside a kernel that RunInKernel booted.
bool InsideKernel();

struct KernelRun {
    std::vector<std::string> command;  // the program and its arguments
    std::vector<std::string> modules;  // kernel modules to load first, by name
    // The kernel is ended past this, as a program that waits for ever (on a
    // hard NFS mount, say) would otherwise keep it up.
    std::chrono::seconds limit{280};
    // Where given, called once the kernel has started, with its process
    // group and the file its console writes to; the kernel may be ended from
    // outside meanwhile (SIGKILL of the group, as a power cut).
    std::function<void(pid_t kernel, const std::string& console)> whileRunning;
};

// The exit status RunInKernel gives where linux.uml is missing: the tests
// count it as skipped.
inline constexpr int kNoKernel = 77;

// Boots the kernel and runs `run.command` inside it, with this process's
// environment and working directory; copies the program's output to this
// process's standard output and returns its exit status. Where linux.uml is
// missing: kNoKernel, after a message. Where the kernel does not run the
// program to its end (it does not boot, a module is missing, the limit is
// reached): 1, after the console's last lines.
int RunInKernel(const KernelRun& run);

// Where the kernel's modules are loaded from, for `modprobe -d`.
inline constexpr const char* kModuleRoot = "/run/uml";

}  // namespace test::uml
