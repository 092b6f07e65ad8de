#pragma once
// What the benchmarks share: timing, the report line, the comparison of the
// project with its baseline, the scratch directories and files they work
// on, and a message dialog that nobody has to close.
//
// Every case is reported as one line, "<case> <project> <baseline> <ratio>".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_dialog.h"

namespace bench {

// Seconds that `work` takes.
double Seconds(const std::function<void()>& work);

// One report line; the ratio with `ratioDigits` digits after the point.
void Report(const std::string& name, double project, double baseline, int ratioDigits = 2);

// Best of `rounds` for each side, the two sides taking turns so that a busy
// moment of the machine does not favour one of them; then reports it.
void Compare(const std::string& name, int rounds, const std::function<double()>& project,
             const std::function<double()>& baseline);

// A baseline of a case that has more than one: its line is the case's name
// followed by `suffix`.
struct Baseline {
    std::string suffix;
    std::function<double()> seconds;
};

// As above, against each baseline in turn: one line each.
void Compare(const std::string& name, int rounds, const std::function<double()>& project,
             const std::vector<Baseline>& baselines);

// A fresh directory "name-XXXXXX" under BENCH_DIR, or under `fallback` when
// that is not set, its path with links resolved. Ends the benchmark when it
// cannot be made.
std::string BenchDirectory(const std::string& name, const std::string& fallback = ".");

// `count` empty files named IMG_000000.JPG, IMG_000001.JPG, ... in `directory`.
void MakeCameraFiles(const std::string& directory, int count);

// A rename that fails would open a dialog and wait for a user who is not
// there; the benchmark says so on its error output and goes on.
class QuietDialog final : public core::MessageDialog {
public:
    void show(std::string_view text) override;
};

}  // namespace bench
