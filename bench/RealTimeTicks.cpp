#include "bench/RealTimeTicks.h"

#include <algorithm>
#include <ctime>

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

}  // namespace

void TickInRealTime(test::TestHost& host, int ticks, LongestTick& longest) {
    const Clock::time_point begin = Clock::now();
    for (int tick = 0; tick < ticks; ++tick) {
        std::this_thread::sleep_until(begin + tick * 10ms);
        const Clock::time_point start = Clock::now();
        const double startCpuMs = ThreadCpuMs();
        host.Tick();
        longest.cpuMs = std::max(longest.cpuMs, ThreadCpuMs() - startCpuMs);
        longest.ms = std::max<double>(longest.ms, (Clock::now() - start) / 1.0ms);
    }
}

}  // namespace zelmo::bench
