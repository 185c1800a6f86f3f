// Twelve echoed calls: the gateway's library in a host of its own, against baresip's echo module. All contenders run
// at the same time, each under a load of its own, because what a wake-up costs changes from one second to the next.
#include <algorithm>
#include <future>

#include "bench/Benchmark.h"
#include "bench/EchoLoad.h"
#include "bench/GatewayHost.h"
#include "tests/support/Baresip.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;
using Zelmo_SIP::Setting;

constexpr auto kWarmUp = 2s;
constexpr auto kTalk = 20s;
constexpr const char* kGatewayAddress = "127.0.0.2";

struct BareEcho {
    BareEcho(int firstPort, int threads)
        : process({ZELMO_PROGRAM_DIR "/bare-echo", std::to_string(firstPort), std::to_string(threads)}),
          load(test::Address(kGatewayAddress, firstPort), process.Id()) {
        AwaitPort(process, kGatewayAddress, firstPort);
    }

    test::Process process;
    EchoLoad load;
};

template <size_t N, class Work>
std::array<EchoLoad::Figures, N> SideBySide(const std::array<EchoLoad*, N>& loads, const Work& work) {
    std::array<std::future<EchoLoad::Figures>, N> runs;
    std::ranges::transform(loads, runs.begin(), [&](EchoLoad* load) {
        // Out of step with each other.
        std::this_thread::sleep_for(3700us);
        return std::async(std::launch::async, [&work, load] { return work(*load); });
    });
    std::array<EchoLoad::Figures, N> figures;
    std::ranges::transform(runs, figures.begin(), [](auto& run) { return run.get(); });
    return figures;
}

double Percentile(std::vector<double> samples, int percent) {
    std::ranges::sort(samples);
    return samples.at(samples.size() * percent / 100);
}

void ReportCpu(const std::string& pacing, const std::array<EchoLoad::Figures, 5>& figures) {
    const auto& [baresip, usual, lean, usualFloor, leanFloor] = figures;
    const auto report = [&](const std::string& what, const EchoLoad::Figures& ours, std::optional<Target> target) {
        Report({what, "% core", ours.cpuPercent, figures.front().cpuPercent, target});
    };
    report("CPU, " + pacing + ", default settings", usual, AtMost(0.8));
    report("  a bare loop with those threads and socket calls", usualFloor, std::nullopt);
    report("CPU, " + pacing + ", one media and one receiver thread", lean, AtMost(0.3));
    report("  a bare loop with those threads and socket calls", leanFloor, std::nullopt);
}

/// Ours may be 1 ms longer.
void ReportGap(const std::string& what, const EchoLoad::Figures& ours, const EchoLoad::Figures& baresip) {
    const double reference = Percentile(baresip.gapsMs, 99);
    Report({what, "ms", Percentile(ours.gapsMs, 99), reference, AtMost((reference + 1) / reference)});
}

const Benchmark kEchoedCalls("calls", [] {
    const test::Baresip baresip({.address = "127.0.0.4"});
    EchoLoad theirs({"baresip", "127.0.0.4", 5062}, baresip.ProcessId());
    const GatewayHost usual(5060, {});
    EchoLoad usualLoad(usual.Destination(), usual.ProcessId());
    const GatewayHost lean(5070,
                           {{Setting::FirstRtpPort, 17000}, {Setting::MediaThreads, 1}, {Setting::ReceiverThreads, 1}});
    EchoLoad leanLoad(lean.Destination(), lean.ProcessId());
    BareEcho usualFloor(18000, 4);
    BareEcho leanFloor(19000, 1);

    const std::array all{&theirs, &usualLoad, &leanLoad, &usualFloor.load, &leanFloor.load};
    SideBySide(all, [](EchoLoad& load) { return load.Talk(kWarmUp); });
    const auto spread = SideBySide(all, [](EchoLoad& load) { return load.Talk(kTalk); });
    const auto inStep = SideBySide(all, [](EchoLoad& load) { return load.Talk(kTalk, EchoLoad::Pacing::InStep); });
    const auto redialing =
        SideBySide(std::array{all[0], all[1]}, [](EchoLoad& load) { return load.TalkAndRedial(kTalk); });

    ReportCpu("packets spread", spread);
    ReportCpu("packets in step", inStep);
    Report({"INVITE to 200, median", "ms", Percentile(redialing[1].setUpsMs, 50), Percentile(redialing[0].setUpsMs, 50),
            AtMost(2)});
    ReportGap("gap between sent packets, 99th percentile", spread[1], spread[0]);
    ReportGap("  while other calls are set up", redialing[1], redialing[0]);
    Report({"memory that the gateway adds to its host", "MB", usual.GatewayMegabytes(), std::nullopt, AtMost(12)});
});

}  // namespace
}  // namespace zelmo::bench
