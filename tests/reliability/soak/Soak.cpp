#include "tests/reliability/soak/Soak.h"

#include <random>

#include "services/MediaGatewayCommon.h"
#include "services/RecorderQueue.h"
#include "stack/sip/Endpoint.h"
#include "tests/support/Sipp.h"

namespace zelmo::test {
namespace {

constexpr int kPayloadTypes[] = {PayloadType::Pcma, PayloadType::Pcmu, PayloadType::G729, PayloadType::G723};
constexpr size_t kPromptSamples = 1600;

const SipContent kAllCodecs{{},
                            "v=0\no=- 1 1 IN IP4 127.0.0.3\ns=soak\nc=IN IP4 127.0.0.3\nt=0 0\n"
                            "m=audio [media_port] RTP/AVP 8 0 18 4\n"};

void Check(bool condition, const std::string& failure) {
    if (!condition)
        throw std::runtime_error(failure);
}

/// It hangs up when an INFO tells it to, unless the gateway hangs up.
SippScenario UntilTheEnd(SippScenario scenario) {
    scenario.GoToOn("INFO", "told").Expect("BYE").Respond("200 OK").GoTo("end");
    return scenario.Label("told").Respond("200 OK").Send("BYE").Expect("200").Label("end");
}

}  // namespace

Soak::Soak() : prompt_(Encode(PayloadType::Pcma, Tone(425, kPromptSamples))) {
    // With enough to begin with, the pool has no reason to grow: a term may outlive its call for a moment.
    host_.settings->Set(Setting::PreparedMediaTransports, 32);
    host_.log->onIncomingCall = std::bind_front(&Soak::Take, this);
    host_.log->keptLevel = LogLevel::Error;
    host_.Start();
}

HRESULT Soak::Take(const IncomingCall& incoming) {
    constexpr int kCodecs = std::size(kPayloadTypes);
    const int number = bridgesMade_++;
    const auto bridge = std::make_shared<Bridge>(
        host_, lines_,
        Bridge::Plan{kPayloadTypes[number % kCodecs], kPayloadTypes[number / kCodecs % kCodecs],
                     static_cast<Bridge::Ending>(number / (kCodecs * kCodecs) % Bridge::kEndings), prompt_,
                     RecordingPath(number)});
    const std::lock_guard lock(mutex_);
    return bridges_.emplace_back(bridge)->Take(incoming);
}

void Soak::Run(int calls) {
    const int processedBefore = Services().callsProcessed;
    const size_t descriptorsBefore = DescriptorCount();
    {
        const std::jthread one(std::bind_front(&Soak::HostThread, this), 1);
        const std::jthread other(std::bind_front(&Soak::HostThread, this), 2);
        RunSipp(calls / 2);
        Check(WaitUntil([&] { return LiveBridges().empty(); }), "a bridge has not ended");
    }
    Check(WaitUntil([&] { return Services().callsProcessed - processedBefore == calls; }), "an agent is not freed");
    CheckLog();
    CheckRecordings(calls / 2);

    // A finished transaction stays for half a minute, in case that a packet is repeated.
    stack::sip::EventLoop& loop = Services().sipEndpoint.Require()->Loop();
    loop.SkipTime(1min);
    Check(WaitUntil([&] { return loop.TimerCount() == 0; }), "a SIP timer is still running");
    Check(WaitUntil([&] { return DescriptorCount() == descriptorsBefore; }), "a descriptor is left open");
}

void Soak::RunSipp(int bridges) {
    const std::string count = std::to_string(bridges);
    Sipp callee(UntilTheEnd(SippScenario().Expect("INVITE").Respond("200 OK", kAllCodecs).Expect("ACK")),
                {"-m", count, "-p", Bridge::kCalleePort, "-rtp_echo", "-mp", "7000"});
    Check(WaitUntilUdpPortIsOpen("127.0.0.3", std::stoi(Bridge::kCalleePort)), "SIPp does not listen");
    Sipp caller(UntilTheEnd(SippScenario().Send("INVITE", kAllCodecs).Expect("100").Expect("200").Ack()),
                {"-m", count, "-l", std::to_string(Bridge::kMostBridges), "-r", "1000", "-rtp_echo", "-mp", "6000"});
    for (Sipp* sipp : {&caller, &callee}) {
        const std::string failure = sipp->Failure(1min + bridges * 1s);
        CheckLog();
        Check(failure.empty(), failure);
    }
}

void Soak::HostThread(const std::stop_token& stop, unsigned seed) {
    for (std::minstd_rand random(seed); !stop.stop_requested(); std::this_thread::sleep_for(2ms)) {
        std::vector<ComPtr<ILocalMediaTerm>> terms;
        for (const auto& bridge : LiveBridges()) {
            if (bridge->Tend()) {
                const std::lock_guard lock(mutex_);
                bridges_.remove(bridge);
            }
            std::ranges::move(bridge->Terms(), std::back_inserter(terms));
        }
        if (!terms.empty())
            Meddle(terms[random() % terms.size()], random() % 2 ? Connection::Rx : Connection::Tx);
    }
}

/// A silent term listens to the given one and joins its sources for a tick or so, while that may be destroyed.
void Soak::Meddle(const ComPtr<ILocalMediaTerm>& term, VARIANT_BOOL kind) {
    ComPtr<IDelayChannel> channel;
    Require(host_->CreateDelayChannel(Bstr("meddler"), channel.Put()), "CreateDelayChannel");
    Require(channel->put_gain(0), "put_gain");
    Connect(term, channel, kind);
    Connect(channel, term, kind);
    std::this_thread::sleep_for(10ms);
    Require(term->DestroyConnection(channel.As<ILocalMediaTerm>().Get(), kind), "DestroyConnection");
    test::Finish(channel);
    connectionsMeddled_ += 2;
}

std::list<std::shared_ptr<Bridge>> Soak::LiveBridges() {
    const std::lock_guard lock(mutex_);
    return bridges_;
}

void Soak::CheckRecordings(int count) {
    constexpr double kAudibleRms = 300;
    Check(WaitUntil([] { return Services().recorderQueue.Require()->Pending() == 0; }), "a recording is not closed");
    for (int number = bridgesMade_ - count; number < bridgesMade_; ++number) {
        audibleRecordings_ += Rms(Decode(PayloadType::Pcma, ReadRecording(RecordingPath(number)))) > kAudibleRms;
        std::filesystem::remove(RecordingPath(number));
    }
}

std::string Soak::RecordingPath(int bridgeNumber) const {
    return folder_ / (std::to_string(bridgeNumber) + ".wav");
}

void Soak::CheckLog() {
    if (const auto errors = host_.log->Errors(); !errors.empty())
        throw std::runtime_error("the gateway has logged an error: " + errors.front());
}

void Soak::Finish() {
    host_.log->keptLevel = LogLevel::Debug;
    host_.Stop();
    CheckLog();
    const auto verdicts = host_.log->Find("unfreed resources");
    Check(!verdicts.empty() && verdicts.back().text == "no unfreed resources", "resources are not freed");
}

}  // namespace zelmo::test
