#include "tests/reliability/LiveCalls.h"
#include "tests/stack/rtp/Rtp.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

/// A stranger who sends noise, and packets that are more or less what the port expects.
class Stranger {
public:
    explicit Stranger(const std::string& host) : phone_(host), socket_(host) {}

    void SendToSipPort() {
        const char* methods[] = {"OPTIONS", "REGISTER", "BYE", "CANCEL", "ACK", "NOTIFY"};
        const std::string request = phone_.Compose(methods[random_() % std::size(methods)]).text;
        Send({request.begin(), request.end()}, Address("127.0.0.2", 5060));
    }

    void SendToRtpPort(const stack::SocketAddress& port) {
        const int payloadTypes[] = {PayloadType::Pcma, PayloadType::G729, 101};
        Rtp packet = Rtp::Audio(static_cast<uint16_t>(random_()), 1, random_());
        packet.payloadType = payloadTypes[random_() % std::size(payloadTypes)];
        Send(packet, port);
    }

    void SendToRtcpPort(stack::SocketAddress port) {
        ++port.port;
        Bytes senderReport{0x80, 200, 0, 6};
        senderReport.resize(28, 1);
        Send(senderReport, port);
    }

private:
    /// Whole, cut off, with some bytes changed, or replaced by noise.
    void Send(Bytes packet, const stack::SocketAddress& destination) {
        const auto damage = random_() % 4;
        if (damage == 1)
            packet.resize(random_() % packet.size());
        for (int i = 0; damage == 2 && i < 4; ++i)
            packet[random_() % packet.size()] = random_();
        if (damage == 3) {
            packet.resize(random_() % 2000);
            std::ranges::generate(packet, std::ref(random_));
        }
        socket_.Send(packet, destination);
    }

    std::mt19937 random_;
    SipPeer phone_;
    UdpPeer socket_;
};

class Flood : public LiveCalls {
protected:
    /// The system drops what overflows a socket's buffer, junk or not, so audio comes only between bursts that fit.
    static constexpr int kBurst = 30;

    Flood() { host.log->keptLevel = LogLevel::Error; }

    /// What no caller's audio shares a socket with is flooded without pause.
    void FloodUntil(const std::stop_token& stop, const Caller& victim) {
        Stranger stranger("127.0.0.8");
        while (!stop.stop_requested()) {
            stranger.SendToSipPort();
            stranger.SendToRtpPort(victim.calleeRtp);
            for (const Caller& caller : callers)
                stranger.SendToRtcpPort(caller.calleeRtp);
        }
    }
};

TEST_F(Flood, OfJunkOnEveryPortCostsLiveCallsNoAudio) {
    Caller victim(kLiveCalls);
    victim.Call();
    ASSERT_TRUE(victim.HearsEcho() && AllHearEcho());
    {
        const std::jthread flood([&](const std::stop_token& stop) { FloodUntil(stop, victim); });
        Stranger stranger("127.0.0.9");
        for (int round = 0; round < 15; ++round) {
            for (Caller& caller : callers) {
                for (int i = 0; i < kBurst; ++i)
                    stranger.SendToRtpPort(caller.calleeRtp);
                ASSERT_TRUE(caller.HearsEcho()) << "round " << round;
            }
        }
    }

    // The sockets that overflowed recover, and so does signalling.
    ASSERT_TRUE(WaitUntil(GatewayHasReadAllPackets));
    EXPECT_TRUE(victim.HearsEcho());
    victim.HangUp();
    victim.Call();
    EXPECT_TRUE(victim.HearsEcho() && AllHearEcho());
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
}

}  // namespace
}  // namespace zelmo::test
