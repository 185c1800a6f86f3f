// Twelve echoed calls: the gateway's library in a host of its own, against baresip's echo module.
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include "bench/Benchmark.h"
#include "bench/EchoLoad.h"
#include "tests/support/Baresip.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;

/// The contenders take turns, so that a change in the machine's mood falls on all of them.
constexpr int kRounds = 3;
constexpr auto kWarmUp = 1s;
constexpr auto kTalk = 4s;
constexpr int kBareEchoPort = 16000;

using Samples = std::vector<double>;

double Percentile(Samples samples, int percent) {
    std::ranges::sort(samples);
    return samples.at(samples.size() * percent / 100);
}

/// The figures of one contender, one for each round.
struct Scores {
    Samples cpuPercent, setUpMs, gapMs, gapWhileRedialingMs, addedMiB;

    void Measure(const test::SipDestination& callee, pid_t process) {
        EchoLoad load(callee, process);
        load.Talk(kWarmUp);
        const auto steady = load.Talk(kTalk);
        const auto redialing = load.TalkAndRedial(kTalk);
        cpuPercent.push_back(steady.cpuPercent);
        gapMs.push_back(Percentile(steady.gapsMs, 99));
        gapWhileRedialingMs.push_back(Percentile(redialing.gapsMs, 99));
        setUpMs.push_back(Percentile(redialing.setUpsMs, 50));
    }

    /// With that many media threads and as many receiver threads; 0 is the default.
    void MeasureGateway(int threads) {
        test::Process host(
            {ZELMO_PROGRAM_DIR "/echo-host", ZELMO_LIBRARY_DIR "/libZelmo.SIP.unmanaged.so", std::to_string(threads)});
        waitpid(host.Id(), nullptr, WUNTRACED);
        const double bareHostMiB = ResidentMemory(host.Id());
        host.Signal(SIGCONT);
        if (!test::WaitUntilUdpPortIsOpen("0.0.0.0", 5060))
            throw std::runtime_error("the host did not start:\n" + host.Output());
        Measure({}, host.Id());
        addedMiB.push_back(ResidentMemory(host.Id()) - bareHostMiB);
    }

    void MeasureBareEcho(int threads) {
        const test::Process bare({ZELMO_PROGRAM_DIR "/bare-echo", std::to_string(threads)});
        if (!test::WaitUntilUdpPortIsOpen("127.0.0.2", kBareEchoPort + EchoLoad::kCalls - 1))
            throw std::runtime_error("the bare echo did not start");
        EchoLoad load(test::Address("127.0.0.2", kBareEchoPort), bare.Id());
        load.Talk(kWarmUp);
        cpuPercent.push_back(load.Talk(kTalk).cpuPercent);
    }

    void MeasureBaresip() {
        const test::Baresip baresip({.address = "127.0.0.4"});
        Measure({"baresip", "127.0.0.4", 5062}, baresip.ProcessId());
    }
};

double Median(const Samples& samples) {
    return Percentile(samples, 50);
}

void ReportGap(const std::string& what, const Samples& ours, const Samples& theirs) {
    Report({what, "ms", Median(ours), Median(theirs), AtMost(1 + 1 / Median(theirs))});
}

const Benchmark kCalls("calls", [] {
    Scores baresip, usual, lean, usualFloor, leanFloor;
    for (int round = 0; round < kRounds; ++round) {
        baresip.MeasureBaresip();
        usual.MeasureGateway(0);
        lean.MeasureGateway(1);
        usualFloor.MeasureBareEcho(4);
        leanFloor.MeasureBareEcho(1);
    }
    const double theirCpu = Median(baresip.cpuPercent);
    Report({"CPU, default settings, against baresip", "% core", Median(usual.cpuPercent), theirCpu, AtMost(0.8)});
    Report({"  a bare loop with as many wake-ups and packets", "% core", Median(usualFloor.cpuPercent), theirCpu});
    Report({"CPU, one media and one receiver thread", "% core", Median(lean.cpuPercent), theirCpu, AtMost(0.3)});
    Report({"  a bare loop with as many wake-ups and packets", "% core", Median(leanFloor.cpuPercent), theirCpu});
    Report({"INVITE to 200, median", "ms", Median(usual.setUpMs), Median(baresip.setUpMs), AtMost(2)});
    ReportGap("gap between sent packets, 99th percentile (1 ms more allowed)", usual.gapMs, baresip.gapMs);
    ReportGap("the same while other calls are set up", usual.gapWhileRedialingMs, baresip.gapWhileRedialingMs);
    constexpr double kMbPerMiB = 1.048576;
    Report({"memory that the gateway adds to its host", "MB", Median(usual.addedMiB) * kMbPerMiB, {}, AtMost(12)});
});

}  // namespace
}  // namespace zelmo::bench
