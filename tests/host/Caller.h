#pragma once

#include <random>

#include "tests/stack/UdpPeer.h"
#include "tests/support/SipPeer.h"

namespace zelmo::test {

/// A telephone at 127.0.0.3 that places A-law calls, one at a time. Its methods throw when a call goes wrong.
class Caller {
public:
    static constexpr size_t kPacketSamples = 160;

    /// Each line has ports of its own.
    explicit Caller(int line, const SipDestination& callee = {});

    /// Sends the INVITE of a new call.
    SipText Dial();
    /// Waits for the 200 and acknowledges it.
    void AwaitAnswer();
    void Call();
    void HangUp();

    /// Sends the next 20 ms, which are noise that no other packet holds, and returns them.
    Bytes Speak();
    void KeyDigit();
    /// Speaks, and waits until exactly that has come back. It takes as long as the callee takes, so a busy machine
    /// loses nothing.
    [[nodiscard]] bool HearsEcho();

    SipPeer sip;
    const UdpPeer rtp;
    /// Where its offers say that its audio is: its own address, or a name for it.
    std::string mediaHost = "127.0.0.3";
    /// Where it speaks to, as the last answer said.
    stack::SocketAddress calleeRtp;

private:
    const std::string calleeHost_;
    std::minstd_rand noise_;
    int packetsSent_ = 0;
};

}  // namespace zelmo::test
