// A benchmark is a source file in this folder that registers a function, which measures and reports rows:
//
//     const Benchmark kName("name", [] {
//         const Time ours = Fastest([&] { Work(); });
//         const Time theirs = Fastest([&] { test::RunCommand({"peer", "work"}); });
//         Report({"work, against peer", "s CPU", ours.cpuSeconds, theirs.cpuSeconds, AtMost(1)});
//     });
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace zelmo::bench {

/// Adds a benchmark to the program. It runs in a process of its own, and fails by throwing.
struct Benchmark {
    Benchmark(const char* name, void (*run)());
};

struct Time {
    /// Of all threads of this process, and of the child processes that ended meanwhile.
    double cpuSeconds;
    double wallSeconds;
};

Time Measure(const std::function<void()>& work);
/// The least of several measurements, which the machine's other load disturbs least.
Time Fastest(const std::function<void()>& work, int runs = 5);
/// By how many MiB this process's resident memory, at its peak during the work, exceeds what it was before.
double PeakMemoryGrowth(const std::function<void()>& work);

/// Of any process, as it stands: in MiB, and the time of all its threads.
double ResidentMemory(pid_t process);
double CpuSeconds(pid_t process);

/// A bound on a row's ratio of figure to reference, or on the figure itself when the row has no reference.
struct Target {
    bool isUpperBound;
    double bound;
};
constexpr Target AtMost(double bound) {
    return {true, bound};
}
constexpr Target AtLeast(double bound) {
    return {false, bound};
}

struct Row {
    std::string what;
    std::string unit;
    double figure;
    std::optional<double> reference = std::nullopt;
    std::optional<Target> target = std::nullopt;
};

/// Prints a row of the table. A missed target is shown, but does not fail the program: machines differ.
void Report(const Row& row);

}  // namespace zelmo::bench
