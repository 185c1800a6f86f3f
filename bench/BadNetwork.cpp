// One echoed call for each contender, all at the same time, through a relay that treats the packets towards the callee
// as a bad network does: what the callee's jitter buffer makes of it, as the caller hears it.
#include <algorithm>
#include <cstring>
#include <future>
#include <queue>
#include <random>
#include <unordered_map>

#include "bench/Benchmark.h"
#include "bench/EchoLoad.h"
#include "bench/GatewayHost.h"
#include "tests/host/Caller.h"
#include "tests/stack/rtp/Rtp.h"
#include "tests/support/Baresip.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::system_clock;  // that of the kernel's arrival stamps
using Zelmo_SIP::Setting;

constexpr auto kPacketInterval = 20ms;
constexpr auto kSettling = 2s;
constexpr const char* kRelayHost = "127.0.0.5";
/// A fragment of what the caller says at the start of each frame, which nothing else holds.
constexpr size_t kMarkBytes = 8;
constexpr size_t kAlawFrameBytes = 80;
constexpr double kSamplesPerMs = 8;
/// After the last word, the caller listens this long for what comes back.
constexpr auto kLongestEcho = 1s;

/// What the relay does to the packets towards the callee.
struct Impairment {
    /// It holds all that come for this long from then, and then lets them through together.
    std::optional<WallClock::time_point> stallAt = std::nullopt;
    WallClock::duration stall{};
    /// Each waits this long, give or take the spread (a standard deviation), so that some overtake others.
    WallClock::duration delay{};
    WallClock::duration spread{};
};

/// Passes a call's packets both ways, those towards the callee impaired.
class Relay {
public:
    /// The caller is to send to the relay instead, which passes the callee's answers back to the caller.
    Relay(int port, test::Caller& caller, const Impairment& impairment)
        : caller_(caller.rtp.Local()), callee_(caller.calleeRtp), impairment_(impairment), random_(port) {
        if (socket_.Open(test::Address(kRelayHost, port)) != stack::Status::Success)
            throw std::runtime_error("cannot open the relay's socket");
        caller.calleeRtp = socket_.LocalAddress();
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    }

private:
    struct Held {
        WallClock::time_point due;
        uint64_t order;
        test::Bytes bytes;

        bool operator>(const Held& other) const { return std::tie(due, order) > std::tie(other.due, other.order); }
    };

    void Run(const std::stop_token& stop) {
        uint8_t buffer[2048];
        for (uint64_t order = 0; !stop.stop_requested();) {
            const auto datagram = socket_.Receive(buffer, 1ms);
            for (const auto now = WallClock::now(); !held_.empty() && held_.top().due <= now; held_.pop())
                socket_.SendTo(held_.top().bytes, callee_);
            if (!datagram || datagram->status != stack::Status::Success)
                continue;
            if (datagram->source == callee_)
                socket_.SendTo(datagram->bytes, caller_);
            else
                held_.push({DueTime(), order++, {datagram->bytes.begin(), datagram->bytes.end()}});
        }
    }

    WallClock::time_point DueTime() {
        const auto now = WallClock::now();
        const auto wait = impairment_.delay + std::chrono::duration_cast<WallClock::duration>(
                                                  impairment_.spread * std::normal_distribution()(random_));
        WallClock::time_point due = now + std::max(wait, WallClock::duration{});
        if (const auto stallAt = impairment_.stallAt; stallAt && now >= *stallAt && now < *stallAt + impairment_.stall)
            due = std::max(due, *stallAt + impairment_.stall);
        return due;
    }

    const stack::SocketAddress caller_;
    const stack::SocketAddress callee_;
    const Impairment impairment_;
    std::minstd_rand random_;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held_;
    stack::UdpSocket socket_;
    std::jthread thread_;
};

uint64_t MarkAt(const test::Bytes& bytes, size_t offset) {
    uint64_t mark = 0;
    std::memcpy(&mark, &bytes[offset], sizeof mark);
    return mark;
}

/// When each frame was said, and after how long it came back, if it did.
struct Frame {
    WallClock::time_point said;
    std::optional<double> delayMs;
};

/// Speaks every 20 ms from the start until the end, and times each frame that comes back, until the last can have.
/// The echo need not keep the packets' bounds.
std::vector<Frame> Talk(test::Caller& caller, WallClock::time_point start, WallClock::time_point end) {
    std::vector<Frame> frames;
    std::unordered_map<uint64_t, size_t> framesByMark;
    for (auto time = start; time < end + kLongestEcho; time += kPacketInterval) {
        std::this_thread::sleep_until(time);
        if (time < end) {
            const test::Bytes said = caller.Speak();
            const auto now = WallClock::now();
            for (size_t offset = 0; offset < said.size(); offset += kAlawFrameBytes) {
                framesByMark.emplace(MarkAt(said, offset), frames.size());
                // The packet left as its last sample was said.
                frames.push_back({now - std::chrono::duration_cast<WallClock::duration>(
                                            Milliseconds((said.size() - offset) / kSamplesPerMs)),
                                  std::nullopt});
            }
        }
        while (const auto packet = caller.rtp.Receive(0ms)) {
            const Milliseconds arrival = LastArrival(caller.rtp.Socket());
            const test::Bytes heard = test::Rtp::From(*packet).payload;
            for (size_t offset = 0; offset + kMarkBytes <= heard.size(); ++offset) {
                const auto found = framesByMark.find(MarkAt(heard, offset));
                if (found == framesByMark.end())
                    continue;
                Frame& frame = frames[found->second];
                // The packet came as its last sample was heard.
                const double heardMs = (arrival - Milliseconds((heard.size() - offset) / kSamplesPerMs)).count();
                frame.delayMs = heardMs - Milliseconds(frame.said.time_since_epoch()).count();
            }
        }
    }
    return frames;
}

/// Of the frames said within the time, the median delay, and the share that came back.
struct Heard {
    double delayMs;
    double share;
};

Heard HeardOf(const std::vector<Frame>& frames, WallClock::time_point from, WallClock::time_point until) {
    std::vector<double> delays;
    size_t said = 0;
    for (const Frame& frame : frames) {
        if (frame.said < from || frame.said >= until)
            continue;
        ++said;
        if (frame.delayMs)
            delays.push_back(*frame.delayMs);
    }
    if (delays.empty())
        throw std::runtime_error("no echo came back");
    std::ranges::nth_element(delays, delays.begin() + delays.size() / 2);
    return {delays[delays.size() / 2], static_cast<double>(delays.size()) / said};
}

/// The callers call, one to each callee, and talk at the same time through relays alike, for as long.
std::vector<std::vector<Frame>> TalkSideBySide(std::span<const test::SipDestination> callees, Impairment impairment,
                                               WallClock::time_point start, WallClock::time_point end) {
    std::vector<std::unique_ptr<test::Caller>> callers;
    std::vector<std::unique_ptr<Relay>> relays;
    for (const test::SipDestination& callee : callees) {
        auto& caller = callers.emplace_back(std::make_unique<test::Caller>(callers.size(), callee));
        LastArrival(caller->rtp.Socket());
        caller->Call();
        relays.push_back(std::make_unique<Relay>(6000 + 2 * relays.size(), *caller, impairment));
    }
    std::vector<std::future<std::vector<Frame>>> talks;
    for (auto& caller : callers) {
        // Out of step with each other.
        const auto offset = std::chrono::microseconds(3700 * talks.size());
        talks.push_back(std::async(std::launch::async, Talk, std::ref(*caller), start + offset, end));
    }
    std::vector<std::vector<Frame>> frames;
    for (auto& talk : talks)
        frames.push_back(talk.get());
    for (const auto& caller : callers)
        caller->HangUp();
    return frames;
}

const test::SipDestination kBaresip{"baresip", "127.0.0.4", 5062};

// After a stall of 300 ms whose packets then come together, a jitter buffer that keeps the delay that the burst left
// in it still shows it 20 s later.
const Benchmark kStall("stall", [] {
    constexpr auto kMeasured = 4s;
    constexpr auto kAfterStall = 20s;
    const test::Baresip baresip({.address = kBaresip.host});
    const GatewayHost usual(5060, {});
    const GatewayHost larger(5070, {{Setting::FirstRtpPort, 17000}, {Setting::JitterBufferMaxMs, 200}});

    const auto start = WallClock::now() + 100ms;
    const Impairment stall{.stallAt = start + kSettling + kMeasured, .stall = 300ms};
    const auto end = *stall.stallAt + stall.stall + kAfterStall;
    const auto frames =
        TalkSideBySide(std::array{kBaresip, usual.Destination(), larger.Destination()}, stall, start, end);
    const auto before = [&](size_t contender) {
        return HeardOf(frames[contender], *stall.stallAt - kMeasured, *stall.stallAt).delayMs;
    };
    const auto after = [&](size_t contender) { return HeardOf(frames[contender], end - kMeasured, end).delayMs; };

    Report({"round-trip delay of an echoed call through a relay", "ms", before(1), before(0)});
    Report({"  20 s after the relay stalled once for 300 ms", "ms", after(1), after(0)});
    Report({"delay that the stall has left after 20 s", "ms", after(1) - before(1), std::nullopt, AtMost(10)});
    Report({"  the same with setting 65 = 200", "ms", after(2) - before(2), std::nullopt, AtMost(10)});
});

// Packets towards the callee take 40 ms with a standard deviation of 20 ms, so that many overtake others: how much of
// the audio is lost, and how late the rest comes, beside baresip, by the jitter buffer's settings.
const Benchmark kJitter("jitter", [] {
    constexpr auto kTalk = 20s;
    const test::Baresip baresip({.address = kBaresip.host});
    const GatewayHost usual(5060, {});
    const GatewayHost larger(5070, {{Setting::FirstRtpPort, 17000}, {Setting::JitterBufferMaxMs, 200}});
    const GatewayHost wider(
        5080,
        {{Setting::FirstRtpPort, 18000}, {Setting::JitterBufferMaxMs, 200}, {Setting::JitterBufferMaxPrefetchMs, 60}});

    const auto start = WallClock::now() + 100ms;
    const auto end = start + kSettling + kTalk;
    const auto frames =
        TalkSideBySide(std::array{kBaresip, usual.Destination(), larger.Destination(), wider.Destination()},
                       {.delay = 40ms, .spread = 20ms}, start, end);
    const auto heard = [&](size_t contender) { return HeardOf(frames[contender], start + kSettling, end); };
    const auto lost = [&](size_t contender) { return 100 * (1 - heard(contender).share); };

    const char* const contenders[] = {"default settings", "setting 65 = 200", "65 = 200 and 68 = 60"};
    for (size_t ours = 1; ours < std::size(frames); ++ours) {
        Report({std::string("audio lost to 40 ± 20 ms of jitter, ") + contenders[ours - 1], "%", lost(ours), lost(0)});
        Report({"  round-trip delay", "ms", heard(ours).delayMs, heard(0).delayMs});
    }
});

}  // namespace
}  // namespace zelmo::bench
