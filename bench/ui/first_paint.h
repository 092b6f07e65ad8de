#pragma once
// Start-up time of a GUI program as a user sees it: from the start of the
// process to the first drawing into one of its windows, observed from
// outside through the X server's DAMAGE extension. The program needs no
// help of its own to be measured this way.

#include <optional>
#include <string>
#include <vector>

#include "testing/e2e_support/x_server.h"

namespace bench {

class FirstPaintClock {
public:
    // Watches `server`, which must have no window manager (the only windows
    // that appear are the program's). Throws when the server lacks DAMAGE.
    explicit FirstPaintClock(e2e::XServer& server);
    ~FirstPaintClock();
    FirstPaintClock(const FirstPaintClock&) = delete;
    FirstPaintClock& operator=(const FirstPaintClock&) = delete;

    // Starts `argv` (the program and its arguments), waits for its first
    // paint, ends it; the seconds in between, or nothing when it did not
    // paint within 30 s.
    std::optional<double> measure(const std::vector<std::string>& argv, const std::string& logFile);

private:
    e2e::XServer& server_;
    _XDisplay* display_ = nullptr;
    int damageEventBase_ = 0;
};

}  // namespace bench
