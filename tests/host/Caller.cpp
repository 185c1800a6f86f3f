#include "tests/host/Caller.h"

#include <algorithm>

#include "tests/stack/rtp/Rtp.h"

namespace zelmo::test {

Caller::Caller(int line, const SipDestination& callee)
    : sip("127.0.0.3", 5100 + line, callee),
      rtp("127.0.0.3", 4000 + 2 * line),
      calleeHost_(callee.host),
      noise_(line + 1) {}

SipText Caller::Dial() {
    sip.NewCall();
    return sip.Request("INVITE", {{"Max-Forwards: 70"}, Sdp(rtp.Local().port, mediaHost)});
}

void Caller::AwaitAnswer() {
    SipText response = sip.Expect("SIP/2.0");
    if (response.text.starts_with("SIP/2.0 180"))
        response = sip.Expect("SIP/2.0");
    sip.Ack(response);
    if (!response.text.starts_with("SIP/2.0 200"))
        throw std::runtime_error("the call was refused: " + response.StartLine());
    const std::string opening = "m=audio ";
    calleeRtp = Address(calleeHost_, std::stoi(response.text.substr(response.text.find(opening) + opening.size())));
}

void Caller::Call() {
    Dial();
    AwaitAnswer();
}

void Caller::HangUp() {
    sip.Request("BYE");
    sip.Expect("200");
}

Bytes Caller::Speak() {
    Rtp packet = Rtp::Audio(packetsSent_++, 0);
    std::ranges::generate(packet.payload, [&] { return noise_() >> 8; });
    rtp.Send(packet, calleeRtp);
    return packet.payload;
}

void Caller::KeyDigit() {
    const int number = packetsSent_++;
    rtp.Send(Rtp::Event(number, number * kPacketSamples, 1), calleeRtp);
}

bool Caller::HearsEcho() {
    rtp.Drain();
    const Bytes said = Speak();
    Bytes heard;
    return WaitUntil([&] {
        for (const Bytes& packet : rtp.Drain())
            std::ranges::copy(Rtp::From(packet).payload, std::back_inserter(heard));
        return !std::ranges::search(heard, said).empty();
    });
}

}  // namespace zelmo::test
