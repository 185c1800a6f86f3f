#include "tests/reliability/soak/Soak.h"

#include <malloc.h>

#include "bench/Benchmark.h"
#include "tests/support/Process.h"

namespace zelmo::bench {
namespace {

constexpr int kCalls = 10'000;

struct Footprint {
    double heapKiB = static_cast<double>(mallinfo2().uordblks) / 1024;
    double residentMiB = ResidentMemory(getpid());
    double descriptors = static_cast<double>(test::DescriptorCount());
};

// A failed call, a logged error, an invalid recording or an unfreed resource throws.
const Benchmark kSoak("soak", [] {
    test::Soak soak;
    soak.Run(kCalls / 2);
    const Footprint halfway;
    soak.Run(kCalls / 2);
    const Footprint end;
    soak.Finish();

    Report({"SIPp calls, none failed and no resource unfreed", "calls", kCalls});
    Report({"connections made and removed by host threads meanwhile", "", 1.0 * soak.ConnectionsMeddled()});
    Report({"recordings with the prompt in them, of all (all valid)", "files", 1.0 * soak.AudibleRecordings(),
            soak.Recordings(), AtLeast(0.99)});
    Report({"heap in use at the end, against halfway", "KiB", end.heapKiB, halfway.heapKiB, AtMost(1.1)});
    Report({"resident memory at the end, against halfway", "MiB", end.residentMiB, halfway.residentMiB, AtMost(1.1)});
    Report({"descriptors at the end, against halfway", "", end.descriptors, halfway.descriptors, AtMost(1)});
});

}  // namespace
}  // namespace zelmo::bench
