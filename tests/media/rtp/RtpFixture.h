#pragma once

#include <gmock/gmock.h>

#include "services/MediaGatewayCommon.h"
#include "stack/rtp/MediaEndpoint.h"
#include "tests/host/Terms.h"
#include "tests/host/TestCall.h"
#include "tests/stack/UdpPeer.h"
#include "tests/stack/rtp/Rtp.h"
#include "tests/support/Process.h"

namespace zelmo::test {

class RtpEvents : public Implements<IRFC2833EventHandler> {
public:
    /// Digits as they are, and first packets as "[address:port]".
    std::string Seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    /// Runs before a digit is noted. Set it before one can come.
    std::function<void()> onDigit;

    HRESULT OnReceivedDigit(BSTR digit) override {
        if (onDigit)
            onDigit();
        return Note(WideToAnsi(digit));
    }
    HRESULT OnReceivedFirstRtpPacket(BSTR address, long port) override {
        return Note('[' + WideToAnsi(address) + ':' + std::to_string(port) + ']');
    }

private:
    HRESULT Note(const std::string& text) {
        const std::lock_guard lock(mutex_);
        seen_ += text;
        return S_OK;
    }

    std::mutex mutex_;
    std::string seen_;
};

/// The SDP of a remote party; '|' ends a line.
inline std::string RemoteSdp(const std::string& media, const std::string& connection = "IN IP4 127.0.0.3") {
    std::string text;
    for (const char c : "v=0|o=- 1 1 IN IP4 127.0.0.3|s=peer|c=" + connection + "|t=0 0|" + media + '|')
        text += c == '|' ? "\r\n" : std::string(1, c);
    return text;
}

/// Audio at port 4000, with telephone events as payload type 96.
inline std::string AudioSdp(const std::string& formats = "8", const std::string& moreLines = "") {
    return RemoteSdp("m=audio 4000 RTP/AVP " + formats + " 96|a=rtpmap:96 telephone-event/8000" + moreLines);
}

/// A gateway that is ticked by hand. Its first RTP term or relay gets kFirstPort.
class RtpFixture : public testing::Test {
protected:
    static inline const stack::SocketAddress kFirstPort = Address("127.0.0.2", 16000);

    RtpFixture() { host.StartByHand(); }

    HRESULT TryAnswer(const std::string& sdp, ComPtr<ILocalRTPTerm>& term,
                      long directionMask = MediaDirection::SendReceive, long onlyPayloadType = PayloadType::None) {
        return host->CreateLocalRTPTermOnRemoteSDPOffer(Bstr("call"), termSettings.Get(), events.Get(),
                                                        DescriptionOf(sdp).Get(), directionMask, 0, 0, onlyPayloadType,
                                                        PayloadType::None, term.Put());
    }

    ComPtr<ILocalRTPTerm> Answer(const std::string& sdp = AudioSdp()) {
        ComPtr<ILocalRTPTerm> term;
        Require(TryAnswer(sdp, term), "CreateLocalRTPTermOnRemoteSDPOffer");
        return term;
    }

    ComPtr<ILocalRTPTerm> Offer(long only = PayloadType::None, long first = PayloadType::None,
                                const std::string& name = "call") {
        ComPtr<ILocalRTPTerm> term;
        Require(host->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr(name), termSettings.Get(), events.Get(),
                                                             Bstr("127.0.0.3"), only, first, term.Put()),
                "BeginCreateLocalRTPTermOnLocalSDPOffer");
        return term;
    }

    static std::string Describe(const ComPtr<ILocalRTPTerm>& term) {
        ComPtr<ISessionDescription> description;
        term->GetMediaSessionDescription(description.Put());
        return TextOf(description.Get());
    }

    static HRESULT Apply(const ComPtr<ILocalRTPTerm>& term, const std::string& sdp, long ecTailMs = 0) {
        return term->SetRemoteSDP(DescriptionOf(sdp).Get(), MediaDirection::SendReceive, ecTailMs, 0);
    }

    /// Returns once the gateway has handled what was sent to it: the lock waits for the receiver that has read it.
    void Settle() {
        ASSERT_TRUE(WaitUntil(GatewayHasReadAllPackets));
        host->LockMedia(Bstr("test"));
        host->UnlockMedia(Bstr("test"));
    }

    void Deliver(const UdpPeer& from, const Bytes& packet, const stack::SocketAddress& to = kFirstPort) {
        from.Send(packet, to);
        Settle();
    }

    /// Ticks, and gives the first byte of every G.711 frame that the probe has got since the last time.
    Bytes Heard(ProbeTerm& probe, int ticks = 12) {
        const size_t before = probe.Sent().size();
        host.Tick(ticks);
        const Bytes all = probe.Sent();
        Bytes heard;
        for (size_t at = before; at < all.size(); at += kSamplesPerTick)
            heard.push_back(all[at]);
        return heard;
    }

    size_t Logged(std::string_view text) { return host.log->Count(text); }

    TestHost host;
    const ComPtr<TestSettings> termSettings = MakeCom<TestSettings>();
    const ComPtr<RtpEvents> events = MakeCom<RtpEvents>();
};

/// The same with the remote party of AudioSdp, and somebody else.
class RtpPeerFixture : public RtpFixture {
protected:
    UdpPeer peer{"127.0.0.3", 4000};
    UdpPeer stranger{"127.0.0.4", 4000};
};

}  // namespace zelmo::test
