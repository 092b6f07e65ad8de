#pragma once
// A power cut in the tests' own kernel (testing/uml): the kernel is booted
// to run a program, and ended from outside at once (SIGKILL of linux.uml and
// its helper processes) at a moment the program names on the kernel's
// console. What the kernel had not written to its disks' image files by then
// is gone, as on a card pulled from its reader or a NAS whose power fails.

#include <chrono>
#include <string>

#include "testing/uml/kernel_runner.h"

namespace test::uml {

// What a program inside writes to tell the moments it reaches: a line
// "<kMomentPrefix><moment>" on the kernel's console, which the machine
// reads as it is written.
inline constexpr const char* kMomentPrefix = "power-cut: ";
void TellMoment(const std::string& moment);

struct CutResult {
    bool booted = true;   // false where linux.uml is missing
    bool cut = false;     // the moment came and the kernel was ended there
    std::string console;  // the console's text up to the cut, for a failure's message
};

// Boots the kernel to run `run`, waits up to `wait` for the program inside
// to tell `moment`, lets `after` pass, and ends the kernel at once. Where
// the moment does not come in time, the kernel is ended all the same.
CutResult RunAndCut(KernelRun run, const std::string& moment, std::chrono::microseconds after,
                    std::chrono::seconds wait);

}  // namespace test::uml
