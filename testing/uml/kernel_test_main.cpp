// The main of a test binary whose cases run inside a kernel of their own: on
// the machine it boots the kernel and runs itself inside, with the same
// arguments (a --gtest_filter passes through); inside, it runs the cases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "testing/uml/kernel_runner.h"

int main(int argc, char** argv) {
    if (test::uml::InsideKernel()) {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    test::uml::KernelRun run;
    run.command.assign(argv, argv + argc);
    run.command.front() = std::filesystem::canonical("/proc/self/exe").string();
    std::stringstream modules(KERNEL_TEST_MODULES);
    for (std::string module; std::getline(modules, module, ',');) run.modules.push_back(module);
#ifdef KERNEL_TEST_SECONDS
    run.limit = std::chrono::seconds(KERNEL_TEST_SECONDS);
#endif
    return test::uml::RunInKernel(run);
}
