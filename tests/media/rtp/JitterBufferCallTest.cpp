// An echoed call over a network that stalls once: afterwards, the call's delay is what it was before.
#include <map>
#include <random>

#include "tests/media/rtp/RtpFixture.h"

namespace zelmo::test {
namespace {

/// The number that follows the label in a text.
long MillisecondsAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + label.size()));
}

/// The network between a telephone and the gateway, which the test lets work as it lets time pass. In a stall it holds
/// the packets of both ways; when the stall ends, they all go at once.
class StallingRelay {
public:
    static constexpr const char* kHost = "127.0.0.5";
    /// The telephone sends to this port, and the gateway to the SDP's.
    static constexpr long kTelephoneSidePort = 5000;
    static constexpr long kGatewaySidePort = 4000;

    StallingRelay(const stack::SocketAddress& telephone, const stack::SocketAddress& gateway)
        : telephone_(telephone), gateway_(gateway) {}

    /// Passes on, or holds, what has come from either side.
    void Pass() {
        Pass(fromTelephone_, gatewaySide_, gateway_, heldForGateway_);
        Pass(gatewaySide_, fromTelephone_, telephone_, heldForTelephone_);
    }

    void Stall() { stalled_ = true; }

    void EndStall() {
        stalled_ = false;
        for (const Bytes& packet : std::exchange(heldForGateway_, {}))
            gatewaySide_.Send(packet, gateway_);
        for (const Bytes& packet : std::exchange(heldForTelephone_, {}))
            fromTelephone_.Send(packet, telephone_);
    }

private:
    void Pass(const UdpPeer& from, const UdpPeer& onwards, const stack::SocketAddress& to, std::vector<Bytes>& held) {
        for (Bytes& packet : from.Drain()) {
            if (stalled_)
                held.push_back(std::move(packet));
            else
                onwards.Send(packet, to);
        }
    }

    const stack::SocketAddress telephone_;
    const stack::SocketAddress gateway_;
    const UdpPeer fromTelephone_{kHost, kTelephoneSidePort};
    const UdpPeer gatewaySide_{kHost, kGatewaySidePort};
    bool stalled_ = false;
    std::vector<Bytes> heldForGateway_;
    std::vector<Bytes> heldForTelephone_;
};

class JitterBufferCallTest : public RtpFixture {
protected:
    static constexpr int kTicksPerPacket = 2;

    /// Answers a call whose audio comes back to it through a delay channel set to no delay.
    void Answer() {
        term = RtpFixture::Answer(RemoteSdp("m=audio " + std::to_string(StallingRelay::kGatewaySidePort) + " RTP/AVP 8",
                                            std::string("IN IP4 ") + StallingRelay::kHost));
        Require(host->CreateDelayChannel(Bstr("echo"), echo.Put()), "CreateDelayChannel");
        Connect(term, echo);
        Connect(echo, term);
    }

    /// Lets one packet's time pass: the telephone says something new, and hears what comes back. Returns how long ago
    /// it said what it hears last, if anything of its own comes back.
    std::optional<int> Talk() {
        Rtp packet = Rtp::Audio(packets_, 0);
        std::ranges::generate(packet.payload, [&] { return noise_() >> 8; });
        for (int frame = 0; frame < kTicksPerPacket; ++frame) {
            const auto first = packet.payload.begin() + frame * kSamplesPerTick;
            spokenAt_.emplace(Bytes(first, first + kSamplesPerTick), ticks_ + frame);
        }
        ++packets_;
        telephone.Send(packet, Address(StallingRelay::kHost, StallingRelay::kTelephoneSidePort));
        relay.Pass();
        Settle();
        host.Tick(kTicksPerPacket);
        ticks_ += kTicksPerPacket;
        relay.Pass();

        std::optional<int> delayMs;
        for (const Bytes& echoed : telephone.Drain()) {
            const Bytes audio = Rtp::From(echoed).payload;
            const auto spoken = spokenAt_.find(Bytes(audio.end() - kSamplesPerTick, audio.end()));
            if (spoken != spokenAt_.end())
                delayMs = (ticks_ - spoken->second) * kTickMs;
        }
        return delayMs;
    }

    /// The delay when the last of these packets came back.
    int TalkFor(int packets) {
        std::optional<int> delayMs;
        for (int i = 0; i < packets; ++i) {
            if (const auto delay = Talk())
                delayMs = delay;
        }
        EXPECT_TRUE(delayMs) << "the echo did not come back";
        return delayMs.value_or(0);
    }

    UdpPeer telephone{"127.0.0.3", 4000};
    StallingRelay relay{telephone.Local(), kFirstPort};
    ComPtr<ILocalRTPTerm> term;
    ComPtr<IDelayChannel> echo;

private:
    std::minstd_rand noise_;
    std::map<Bytes, int> spokenAt_;
    int packets_ = 0;
    int ticks_ = 0;
};

TEST_F(JitterBufferCallTest, TheDelayThatAStallLeftBehindGoesWithinSecondsAndIsCountedApart) {
    constexpr int kPacketsPerSecond = 50;
    for (const long maxDelayMs : {80L, 200L}) {
        SCOPED_TRACE(maxDelayMs);
        termSettings->Set(Setting::JitterBufferMaxMs, maxDelayMs);
        Answer();
        const int before = TalkFor(5 * kPacketsPerSecond);
        relay.Stall();
        for (int packet = 0; packet < kPacketsPerSecond * 3 / 10; ++packet)
            Talk();
        relay.EndStall();
        EXPECT_NEAR(TalkFor(6 * kPacketsPerSecond), before, 10) << "six seconds after the stall";
        EXPECT_NEAR(TalkFor(14 * kPacketsPerSecond), before, 10) << "twenty seconds after the stall";

        Finish(term, echo);
        const std::string report = host.log->Find("destroying RTP term").back().text;
        EXPECT_EQ(MillisecondsAfter(report, "missing frames duration: "), 300) << "the stall";
        EXPECT_EQ(MillisecondsAfter(report, "received frames duration: ") + 300,
                  MillisecondsAfter(report, "RTP duration: "));
        EXPECT_THAT(MillisecondsAfter(report, "shed frames duration: "),
                    testing::AllOf(testing::Gt(0), testing::Le(maxDelayMs)));
    }
}

}  // namespace
}  // namespace zelmo::test
