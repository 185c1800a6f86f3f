#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "bench/Benchmark.h"

namespace zelmo::bench {
namespace {

double Seconds(timeval time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

Time Now() {
    Time now{0, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count()};
    for (const auto who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        now.cpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    return now;
}

/// In MiB.
double MemoryFigure(pid_t process, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    double kibibytes = 0;
    for (std::string word; status >> word;) {
        if (word == name + ':' && status >> kibibytes)
            return kibibytes / 1024;
    }
    throw std::runtime_error("cannot read " + name + " of a process");
}

double PeakResidentMemory() {
    return MemoryFigure(getpid(), "VmHWM");
}

void ResetPeakResidentMemory() {
    // Freed blocks that are still resident would hide the growth.
    malloc_trim(0);
    if (!(std::ofstream("/proc/self/clear_refs") << "5" << std::flush))
        throw std::runtime_error("cannot reset the peak of resident memory");
}

}  // namespace

Time Measure(const std::function<void()>& work) {
    const Time start = Now();
    work();
    const Time end = Now();
    return {end.cpuSeconds - start.cpuSeconds, end.wallSeconds - start.wallSeconds};
}

Time Fastest(const std::function<void()>& work, int runs) {
    Time least = Measure(work);
    for (int run = 1; run < runs; ++run) {
        const Time time = Measure(work);
        least = {std::min(least.cpuSeconds, time.cpuSeconds), std::min(least.wallSeconds, time.wallSeconds)};
    }
    return least;
}

double PeakMemoryGrowth(const std::function<void()>& work) {
    ResetPeakResidentMemory();
    const double before = PeakResidentMemory();
    work();
    return PeakResidentMemory() - before;
}

double ResidentMemory(pid_t process) {
    return MemoryFigure(process, "VmRSS");
}

double CpuSeconds(pid_t process) {
    clockid_t clock = 0;
    timespec time{};
    if (clock_getcpuclockid(process, &clock) != 0 || clock_gettime(clock, &time) != 0)
        throw std::runtime_error("cannot read the CPU time of a process");
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace zelmo::bench
