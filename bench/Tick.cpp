#include <cmath>

#include "bench/Benchmark.h"
#include "tests/host/Terms.h"

namespace zelmo::bench {
namespace {

/// Microseconds for a tick of terms that are bridged in pairs.
double TickTime(test::TestHost& host, int termCount) {
    std::vector<ComPtr<IDelayChannel>> terms(termCount);
    for (auto& term : terms)
        test::Require(host->CreateDelayChannel(Bstr("term"), term.Put()), "CreateDelayChannel");
    for (int i = 0; i < termCount; ++i)
        test::Connect(terms[i], terms[i ^ 1]);
    const int ticks = 200'000 / termCount;
    const double seconds = Fastest([&] { host.Tick(ticks); }).cpuSeconds;
    for (auto& term : terms)
        test::Finish(term);
    return seconds * 1e6 / ticks;
}

const Benchmark kTick("tick", [] {
    test::TestHost host;
    host.log->keptLevel = LogLevel::Error;
    host.StartByHand();
    const double few = TickTime(host, 10);
    Report({"tick of 10 terms", "us", few});
    for (const int count : {100, 1000}) {
        Report({"tick of " + std::to_string(count) + " terms, against linear growth", "us", TickTime(host, count),
                few * count / 10, AtMost(1.5)});
    }
});

const Benchmark kClock("clock", [] {
    test::TestHost host;
    host.Start();
    const auto term = test::ProbeTerm::Make("term", PayloadType::Pcma);
    const double seconds = Measure([&] {
                               term->ActivateOrChangeMediaFlow(true, PayloadType::Pcma);
                               std::this_thread::sleep_for(std::chrono::seconds(10));
                               term->Destroy();
                           }).wallSeconds;
    const double audioSeconds = static_cast<double>(term->Sent().size()) / kSampleRate;
    Report({"frame count over 10 s, off the wall clock by", "%", 100 * std::abs(audioSeconds / seconds - 1),
            std::nullopt, AtMost(1)});
});

}  // namespace
}  // namespace zelmo::bench
