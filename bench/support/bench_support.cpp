/*
 * Times callbacks, keeps the lowest result for each side over several rounds and prints the two
 * with their ratio. Compare relies on its callbacks to return seconds, usually by wrapping the
 * measured part in Seconds, so that their own setup stays untimed.
 */
#include "bench/support/bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testing/scratch.h"

namespace bench {

double Seconds(const std::function<void()>& work) {
    // A steady clock, so that setting the system time cannot distort a measurement.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const std::string& name, double project, double baseline, int ratioDigits) {
    // Below 1 the project is faster: 2 s against 4 s gives 0.50 at two digits.
    std::printf("%s %.4f %.4f %.*f\n", name.c_str(), project, baseline, ratioDigits, project / baseline);
    std::fflush(stdout);
}

void Compare(const std::string& name, int rounds, const std::function<double()>& project,
             const std::function<double()>& baseline) {
    Compare(name, rounds, project, std::vector<Baseline>{{"", baseline}});
}

void Compare(const std::string& name, int rounds, const std::function<double()>& project,
             const std::vector<Baseline>& baselines) {
    // Starts above any real time, so rounds of 0.9, 0.7 and 0.8 leave 0.7.
    double bestProject = 1e9;
    std::vector<double> bestBaselines(baselines.size(), 1e9);
    for (int round = 0; round < rounds; ++round) {
        bestProject = std::min(bestProject, project());
        // Baselines run in list order after the project, so a callback may build on the files the
        // previous one left.
        for (std::size_t i = 0; i < baselines.size(); ++i)
            bestBaselines[i] = std::min(bestBaselines[i], baselines[i].seconds());
    }
    for (std::size_t i = 0; i < baselines.size(); ++i)
        Report(name + baselines[i].suffix, bestProject, bestBaselines[i]);
}

std::string BenchDirectory(const std::string& name, const std::string& fallback) {
    const char* root = std::getenv("BENCH_DIR");
    // Only an unset variable selects the fallback.
    std::string directory = test::UniqueDirectory(root != nullptr ? std::string(root) : fallback, name);
    if (directory.empty()) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return directory;
}

void MakeCameraFiles(const std::string& directory, int count) {
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
        ::close(::open((directory + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644));
    }
}

void QuietDialog::show(std::string_view text) {
    // The precision bounds the read, as a string_view need not end in a null.
    std::fprintf(stderr, "unexpected: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace bench
