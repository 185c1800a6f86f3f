// The media tick while an echo tester with a long ring measures beside twelve calls, each echoed through a delay
// channel. Its correlation costs seconds of a processor once per ring, which no tick may wait for.
#include <future>

#include "bench/Benchmark.h"
#include "bench/RealTimeTicks.h"
#include "tests/host/Caller.h"
#include "tests/host/Terms.h"
#include "tests/host/TestCall.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 12;
constexpr long kTesterRingMs = 30'000;
/// The first correlation begins at once and takes seconds on a worker; this covers it.
constexpr auto kMeasured = 12s;
constexpr std::chrono::microseconds kSpeakingInterval = 20ms;

/// An A-law call from a telephone that speaks every 20 ms, and the gateway's side of it, which echoes what it hears.
class EchoedCall {
public:
    EchoedCall(test::TestHost& host, ISettings& settings, int line) : caller_(line) {
        ComPtr<ILocalRTPTerm> rtp;
        test::Require(
            host->CreateLocalRTPTermOnRemoteSDPOffer(
                Bstr("call"), &settings, nullptr, test::DescriptionOf(test::Sdp(caller_.rtp.Local().port)).Get(),
                MediaDirection::SendReceive, 0, 0, PayloadType::None, PayloadType::None, rtp.Put()),
            "CreateLocalRTPTermOnRemoteSDPOffer");
        ComPtr<ISessionDescription> answer;
        rtp->GetMediaSessionDescription(answer.Put());
        const std::string text = test::TextOf(answer.Get());
        const std::string opening = "m=audio ";
        caller_.calleeRtp = test::Address("127.0.0.2", std::stoi(text.substr(text.find(opening) + opening.size())));
        rtp_ = rtp.As<ILocalMediaTerm>();
        test::Require(host->CreateDelayChannel(Bstr("echo"), echo_.Put()), "CreateDelayChannel");
        test::Connect(rtp_, echo_);
        test::Connect(echo_, rtp_);
    }

    ~EchoedCall() { test::Finish(rtp_, echo_); }

    /// Returns how many packets have come back since the last time.
    size_t Speak() {
        caller_.Speak();
        return caller_.rtp.Drain().size();
    }

private:
    test::Caller caller_;
    ComPtr<ILocalMediaTerm> rtp_;
    ComPtr<IDelayChannel> echo_;
};

// One thread ticks every term, where a gateway would spread them over four.
const Benchmark kEchoTester("echo-tester", [] {
    test::TestHost host;
    host.log->keptLevel = LogLevel::Error;
    host.StartByHand();
    const auto settings = MakeCom<test::TestSettings>();
    std::vector<std::unique_ptr<EchoedCall>> calls;
    for (int line = 0; line < kCalls; ++line)
        calls.push_back(std::make_unique<EchoedCall>(host, *settings, line));

    ComPtr<IEchoChannelTester> tester;
    ComPtr<IDelayChannel> path;
    test::Require(host->CreateEchoChannelTester(Bstr("tester"), kTesterRingMs, 4, tester.Put()),
                  "CreateEchoChannelTester");
    test::Require(host->CreateDelayChannel(Bstr("path"), path.Put()), "CreateDelayChannel");
    test::Connect(tester, path);
    test::Connect(path, tester);

    std::atomic<bool> talking{true};
    // Spread over the 20 ms, as from separate telephones. Returns the packets sent, and those that came back.
    auto telephones = std::async(std::launch::async, [&] {
        const Clock::time_point first = Clock::now();
        size_t packet = 0;
        size_t echoes = 0;
        for (; talking; ++packet) {
            std::this_thread::sleep_until(first + kSpeakingInterval * packet / kCalls);
            echoes += calls[packet % kCalls]->Speak();
        }
        return std::pair{packet, echoes};
    });

    LongestTick longest;
    TickInRealTime(host, kMeasured / 10ms, longest);
    talking = false;
    if (const auto [sent, echoes] = telephones.get(); echoes < sent / 2)
        throw std::runtime_error("only " + std::to_string(echoes) + " of " + std::to_string(sent) + " came back");

    Report(
        {"longest tick with an echo tester of 30 s beside 12 echoed calls", "ms", longest.ms, std::nullopt, AtMost(2)});
    Report({"the same without the time lost to other threads", "ms CPU", longest.cpuMs});
    test::Finish(tester, path);
});

}  // namespace
}  // namespace zelmo::bench
