#include "bench/EchoLoad.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <future>
#include <set>

#include "bench/Benchmark.h"
#include "tests/stack/rtp/Rtp.h"

namespace zelmo::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::microseconds kPacketTime = 20ms;
/// No multiple of the tick, so that the calls meet every part of it.
constexpr auto kRedialPause = 23ms;

/// Takes the gaps between the packets that a caller gets.
class Listener {
public:
    explicit Listener(const test::UdpPeer& socket) : socket_(socket) { socket_.Drain(); }

    /// Returns how many of the waiting packets hold the callers' noise.
    size_t Listen(std::vector<double>& gapsMs) {
        size_t echoes = 0;
        while (const auto packet = socket_.Receive(0ms)) {
            const Milliseconds arrival = LastArrival(socket_.Socket());
            if (const auto previous = std::exchange(previous_, arrival))
                gapsMs.push_back((arrival - *previous).count());
            const test::Bytes audio = test::Rtp::From(*packet).payload;
            echoes += std::set(audio.begin(), audio.end()).size() > audio.size() / 4;
        }
        return echoes;
    }

private:
    const test::UdpPeer& socket_;
    std::optional<Milliseconds> previous_;
};

double Redial(test::Caller& caller) {
    caller.HangUp();
    std::this_thread::sleep_for(kRedialPause);
    const Milliseconds start = std::chrono::system_clock::now().time_since_epoch();
    caller.Call();
    return (LastArrival(caller.sip.Socket()) - start).count();
}

}  // namespace

Milliseconds LastArrival(int socket) {
    timespec time{};
    ioctl(socket, SIOCGSTAMPNS, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

EchoLoad::EchoLoad(const test::SipDestination& callee, pid_t process) : process_(process) {
    while (callers_.size() < kCalls)
        AddCaller(callee).Call();
}

EchoLoad::EchoLoad(stack::SocketAddress firstPort, pid_t process) : process_(process) {
    for (auto address = firstPort; callers_.size() < kCalls; ++address.port)
        AddCaller({}).calleeRtp = address;
}

test::Caller& EchoLoad::AddCaller(const test::SipDestination& callee) {
    // Several loads run at a time.
    static std::atomic<int> nextLine{0};
    test::Caller& caller = callers_.emplace_back(nextLine++, callee);
    LastArrival(caller.sip.Socket());
    LastArrival(caller.rtp.Socket());
    return caller;
}

EchoLoad::Figures EchoLoad::Talk(std::chrono::milliseconds duration, Pacing pacing) {
    return Talk(duration, pacing, kCalls);
}

EchoLoad::Figures EchoLoad::TalkAndRedial(std::chrono::milliseconds duration) {
    auto talk = std::async(std::launch::async, [&] { return Talk(duration, Pacing::Spread, kCalls - 1); });
    std::vector<double> setUpsMs;
    while (talk.wait_for(kRedialPause) == std::future_status::timeout)
        setUpsMs.push_back(Redial(callers_.back()));
    Figures figures = talk.get();
    figures.setUpsMs = std::move(setUpsMs);
    return figures;
}

EchoLoad::Figures EchoLoad::Talk(std::chrono::milliseconds duration, Pacing pacing, size_t talkers) {
    std::vector<Listener> listeners;
    listeners.reserve(talkers);
    for (size_t line = 0; line < talkers; ++line)
        listeners.emplace_back(callers_[line].rtp);

    Figures figures{};
    const size_t packets = duration / kPacketTime * talkers;
    size_t echoes = 0;
    const double cpuBefore = CpuSeconds(process_);
    const auto start = std::chrono::steady_clock::now();
    const size_t burst = pacing == Pacing::InStep ? talkers : 1;
    for (size_t first = 0; first < packets; first += burst) {
        std::this_thread::sleep_until(start + kPacketTime * first / talkers);
        for (size_t packet = first; packet < first + burst; ++packet)
            callers_[packet % talkers].Speak();
        for (size_t packet = first; packet < first + burst; ++packet)
            echoes += listeners[packet % talkers].Listen(figures.gapsMs);
    }
    figures.cpuPercent = 100 * (CpuSeconds(process_) - cpuBefore) / std::chrono::duration<double>(duration).count();
    if (echoes < packets / 2)
        throw std::runtime_error("only " + std::to_string(echoes) + " of " + std::to_string(packets) + " came back");
    return figures;
}

}  // namespace zelmo::bench
