#pragma once
// System calls that a signal may interrupt (EINTR) before they did anything.

#include <cerrno>

namespace core {

// Makes `call` (a system call that returns -1 and sets errno on failure)
// again for as long as a signal interrupts it, and returns what it returned
// last. Only for calls that are safe to repeat: a rename or link that a
// signal interrupted may have happened all the same.
template <typename Call>
auto RetriedWhileInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace core
