// Ticks by hand at the pace of a media thread, for benchmarks that time the ticks themselves.
#pragma once

#include "tests/host/TestHost.h"

namespace zelmo::bench {

/// The longest of the ticks so far, by the wall clock and by the processor time of the thread that ticked.
struct LongestTick {
    double ms = 0;
    double cpuMs = 0;
};

/// Ticks every 10 ms from now on.
void TickInRealTime(test::TestHost& host, int ticks, LongestTick& longest);

}  // namespace zelmo::bench
