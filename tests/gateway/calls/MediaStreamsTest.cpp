// The session descriptions that a call's RTP term answers with, as the caller sees them (RFC 3264).
#include "tests/gateway/calls/CallFixture.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

/// The SDP of the caller; '|' ends a line.
std::string CallerSdp(const std::string& media) {
    std::string text;
    for (const char c : "v=0|o=- 7 7 IN IP4 127.0.0.3|s=call|c=IN IP4 127.0.0.3|t=0 0|" + media + '|')
        text += c == '|' ? "\r\n" : std::string(1, c);
    return text;
}

/// The lines of an SDP that begin with the text.
std::vector<std::string> SdpLinesOf(const std::string& sdp, const std::string& start) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < sdp.size(); at = sdp.find('\n', at) + 1) {
        if (sdp.compare(at, start.size(), start) == 0)
            lines.push_back(sdp.substr(at, sdp.find('\r', at) - at));
    }
    return lines;
}

/// Takes every call with an RTP term, which answers the first offer and those of re-INVITEs, as a host would.
class MediaStreams : public CallFixture {
protected:
    void SetUp() override {
        host.onIncoming = [this](TestCall& call, const IncomingCall&) {
            call.onOffer = [this, &call](ISessionDescription* offer, ISDPOfferer* offerer) {
                const HRESULT made =
                    term ? term->SetRemoteSDP(offer, MediaDirection::SendReceive, 0, 0)
                         : host->CreateLocalRTPTermOnRemoteSDPOffer(Bstr("rtp"), host.settings.Get(), nullptr, offer,
                                                                    MediaDirection::SendReceive, 0, 0,
                                                                    PayloadType::None, PayloadType::None, term.Put());
                ComPtr<ISessionDescription> answer;
                if (FAILED(made) || FAILED(term->GetMediaSessionDescription(answer.Put())))
                    return offerer->Answer(&call, nullptr, 488, nullptr);
                return offerer->Answer(&call, answer.Get(), 200, nullptr);
            };
            return S_OK;
        };
        host.Start();
    }

    void TearDown() override {
        if (term)
            Finish(term);
    }

    /// Sends the offer in an INVITE, the first or a re-INVITE, and gives the answer's SDP.
    std::string Offer(const std::string& sdp) {
        peer.Request("INVITE", {{}, sdp});
        const SipText ok = peer.Expect("200");
        peer.Ack(ok);
        return ok.Body();
    }

    /// Touched only by the offers, which the test waits for.
    ComPtr<ILocalRTPTerm> term;
};

/// RFC 3264 section 6: audio comes from the first stream that can carry it, and every other is declined in its place.
TEST_F(MediaStreams, AnOfferOfSeveralStreamsIsAnsweredLineForLine) {
    const std::string secure = "m=audio 5002 RTP/SAVP 8|a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:c2VjcmV0";
    const std::string video = "m=video 5004 RTP/AVP 96 97|a=rtpmap:96 H264/90000|a=rtpmap:97 VP8/90000";
    const std::vector<std::string> answer =
        SdpLinesOf(Offer(CallerSdp(secure + "|m=audio 5000 RTP/AVP 8|" + video)), "m=");
    ASSERT_EQ(answer.size(), 3U);
    EXPECT_EQ(answer[0], "m=audio 0 RTP/SAVP 8");
    EXPECT_THAT(answer[1], testing::MatchesRegex("m=audio [1-9][0-9]* RTP/AVP 8 101"));
    EXPECT_EQ(answer[2], "m=video 0 RTP/AVP 96");

    // A re-INVITE that takes the audio away gets it taken away in the answer too.
    EXPECT_THAT(SdpLinesOf(Offer(CallerSdp(secure + "|m=audio 0 RTP/AVP 8|" + video)), "m="),
                ElementsAre("m=audio 0 RTP/SAVP 8", "m=audio 0 RTP/AVP 8 101", "m=video 0 RTP/AVP 96"));
}

/// RFC 3264 section 8: one o= line for the whole call, its version raised by one for each change.
TEST_F(MediaStreams, TheOriginStaysAndItsVersionCountsTheChanges) {
    const auto originOf = [](const std::string& sdp) { return SdpLinesOf(sdp, "o=").at(0); };
    const std::string first = originOf(Offer(CallerSdp("m=audio 5000 RTP/AVP 8")));
    const std::string id = first.substr(0, first.rfind(' ', first.find(" IN ") - 1));
    const long version = std::stol(first.substr(id.size()));
    const std::pair<std::string, long> cases[] = {
        {"m=audio 5000 RTP/AVP 8", 0},
        {"m=audio 5000 RTP/AVP 8|a=sendonly", 1},
        {"m=audio 5000 RTP/AVP 8|a=sendonly", 1},
        {"m=audio 5000 RTP/AVP 8", 2},
    };
    for (const auto& [media, change] : cases) {
        SCOPED_TRACE(media);
        EXPECT_EQ(originOf(Offer(CallerSdp(media))), id + ' ' + std::to_string(version + change) + " IN IP4 127.0.0.2");
    }
}

}  // namespace
}  // namespace zelmo::test
