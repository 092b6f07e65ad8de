#include "testing/uml/power_cut.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace test::uml {
namespace {

// What the kernel's console shows as the kernel halts.
constexpr const char* kHalted = "\nreboot: System halted";

}  // namespace

void TellMoment(const std::string& moment) {
    // The console writes straight to the machine's side, past every cache
    // of the kernel.
    static const int console = ::open("/dev/console", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const std::string line = std::string(kMomentPrefix) + moment + "\n";
    if (console >= 0) (void)!::write(console, line.data(), line.size());
}

CutResult RunAndCut(KernelRun run, const std::string& moment, std::chrono::microseconds after,
                    std::chrono::seconds wait) {
    CutResult result;
    const std::string wanted = "\n" + std::string(kMomentPrefix) + moment + "\n";
    run.limit = wait + std::chrono::seconds(30);
    run.whileRunning = [&](pid_t kernel, const std::string& console) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // The kernel's side makes the file as it starts.
        int in = -1;
        while ((in = ::open(console.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string text = "\n";
        while (in >= 0 && std::chrono::steady_clock::now() < deadline) {
            char buffer[4096];
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got > 0) {
                // The console ends its lines with "\r\n".
                for (ssize_t i = 0; i < got; ++i)
                    if (buffer[i] != '\r') text += buffer[i];
                if (text.find(wanted) != std::string::npos) {
                    result.cut = true;
                    break;
                }
                // The program inside ended without the moment: the kernel
                // halts.
                if (text.find(kHalted) != std::string::npos) break;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (result.cut && after.count() > 0) std::this_thread::sleep_for(after);
        ::kill(-kernel, SIGKILL);
        if (in >= 0) ::close(in);
        result.console = text.substr(1);
    };
    result.booted = RunInKernel(run) != kNoKernel;
    return result;
}

}  // namespace test::uml
