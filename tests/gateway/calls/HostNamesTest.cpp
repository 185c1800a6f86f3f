// Host names in a peer's session descriptions (RFC 4566 section 5.7), which a name server may take its time to answer.
#include "tests/gateway/calls/CallFixture.h"
#include "tests/host/Caller.h"
#include "tests/host/Terms.h"
#include "tests/support/NameServer.h"

namespace zelmo::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSilence = 2s;
const std::string kSilentName = "silent.example.test";
const std::string kKnownName = "media.example.test";

template <class Action>
std::chrono::milliseconds Timed(const Action& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

/// RFC 3261 section 8.2.6.2: a response copies the request's Via, From, Call-ID and CSeq, and tags its To, which a
/// 100 Trying need not. A refusal carries no description.
void ExpectResponseTo(const SipText& request, const SipText& response, const std::string& method) {
    EXPECT_EQ(response.Header("Via"), request.Header("Via"));
    EXPECT_EQ(response.Header("From"), request.Header("From"));
    EXPECT_EQ(response.Header("Call-ID"), request.Header("Call-ID"));
    const std::string sequence = request.Header("CSeq");
    EXPECT_EQ(response.Header("CSeq"), sequence.substr(0, sequence.find(' ') + 1) + method);
    const std::string to = request.Header("To");
    EXPECT_THAT(response.Header("To"), StartsWith(to.substr(0, to.find(";tag="))));
    if (!response.StartLine().starts_with("SIP/2.0 100")) {
        EXPECT_THAT(response.Header("To"), HasSubstr(";tag="));
    }
    if (!response.StartLine().starts_with("SIP/2.0 2")) {
        EXPECT_EQ(response.Header("Content-Type") + response.Body(), "");
    }
}

/// Gives each call an RTP term made of the peer's offer, which echoes what it hears, or refuses the offer with 488 when
/// no term can be made of it; a later offer updates the term. The name server knows one name, at the peers' address.
class HostNames : public CallFixture {
protected:
    void SetUp() override {
        host.onIncoming = [this](TestCall& call, const IncomingCall&) {
            call.onOffer = [this, &call](ISessionDescription* offer, ISDPOfferer* offerer) {
                return TakeOffer(call, offer, offerer);
            };
            return S_OK;
        };
        host.Start();
    }

    void TearDown() override {
        const std::lock_guard lock(mutex_);
        for (auto& [call, media] : media_) {
            if (media.rtp)
                Finish(media.rtp);
            if (media.echo)
                Finish(media.echo);
        }
    }

    /// While the lookup of the name meets silence, every OPTIONS is answered within 200 ms, another call is set up
    /// within a second, and the watchdog sees nothing amiss.
    void ExpectAllElseToGoOnWhileLookingUp(const std::string& name) {
        ASSERT_TRUE(WaitUntil([&] { return names.QueriesFor(name) > 0; }));
        const auto silenceEnds = Clock::now() + kSilence;

        Caller other(1);
        EXPECT_LT(Timed([&] { other.Call(); }), 1s);
        EXPECT_TRUE(other.HearsEcho());

        SipPeer prober("127.0.0.5", 5064);
        std::chrono::milliseconds longest{0};
        int probes = 0;
        for (; Clock::now() + 300ms < silenceEnds; ++probes) {
            prober.NewCall();
            SipText probe;
            SipText answer;
            longest = std::max(longest, Timed([&] {
                                   probe = prober.Request("OPTIONS");
                                   answer = prober.Expect("200");
                               }));
            ExpectResponseTo(probe, answer, "OPTIONS");
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_GE(probes, 5);
        EXPECT_LT(longest, 200ms);
        other.HangUp();
        EXPECT_LT(Clock::now(), silenceEnds) << "the lookup was over before all else was tried";
        EXPECT_EQ(host.log->Count("(WatchdogTimer) guarded object"), 0);
    }

    NameServer names{{{kKnownName, "127.0.0.3"},
                      {"a.example.test", "127.0.0.3"},
                      {"b.example.test", "127.0.0.3"},
                      {"c.example.test", "127.0.0.3"},
                      {"d.example.test", "127.0.0.3"},
                      {"e.example.test", "127.0.0.3"}},
                     kSilence};

private:
    struct Media {
        ComPtr<ILocalRTPTerm> rtp;
        ComPtr<IDelayChannel> echo;
    };

    HRESULT TakeOffer(TestCall& call, ISessionDescription* offer, ISDPOfferer* offerer) {
        const std::lock_guard lock(mutex_);
        Media& media = media_[&call];
        const HRESULT made =
            media.rtp ? media.rtp->SetRemoteSDP(offer, MediaDirection::SendReceive, 0, 0)
                      : host->CreateLocalRTPTermOnRemoteSDPOffer(Bstr("rtp"), host.settings.Get(), nullptr, offer,
                                                                 MediaDirection::SendReceive, 0, 0, PayloadType::None,
                                                                 PayloadType::None, media.rtp.Put());
        ComPtr<ISessionDescription> answer;
        if (FAILED(made) || FAILED(media.rtp->GetMediaSessionDescription(answer.Put())))
            return offerer->Answer(&call, nullptr, 488, nullptr);
        if (!media.echo) {
            Require(host->CreateDelayChannel(Bstr("echo"), media.echo.Put()), "CreateDelayChannel");
            test::Connect(media.rtp, media.echo);
            test::Connect(media.echo, media.rtp);
        }
        return offerer->Answer(&call, answer.Get(), 200, nullptr);
    }

    std::mutex mutex_;
    std::map<TestCall*, Media> media_;
};

TEST_F(HostNames, AnOfferThatNamesASilentHostWaitsAloneForItsLookupAndIsRefused) {
    peer.NewCall();
    const SipText invite = peer.Request("INVITE", {{}, Sdp(5000, kSilentName)});
    ExpectResponseTo(invite, peer.Expect("100"), "INVITE");
    ExpectAllElseToGoOnWhileLookingUp(kSilentName);
    const SipText refusal = peer.Expect("488");
    ExpectResponseTo(invite, refusal, "INVITE");
    peer.Ack(refusal);
    EXPECT_EQ(names.QueriesFor(kSilentName), 1);
}

TEST_F(HostNames, AReinviteThatNamesASilentHostWaitsAloneForItsLookupAndLeavesTheCallAsItWas) {
    Caller caller(0);
    caller.Call();
    const SipText reinvite = caller.sip.Request("INVITE", {{}, Sdp(caller.rtp.Local().port, kSilentName)});
    ExpectAllElseToGoOnWhileLookingUp(kSilentName);
    const SipText refusal = caller.sip.Expect("488");
    ExpectResponseTo(reinvite, refusal, "INVITE");
    caller.sip.Ack(refusal);
    EXPECT_TRUE(caller.HearsEcho());
}

TEST_F(HostNames, AnAnswerThatNamesASilentHostWaitsAloneForItsLookupAndCannotBeApplied) {
    ComPtr<ILocalRTPTerm> term;
    const auto call = host.PlaceFromTerm("sip:peer@127.0.0.3:5062", term);
    const SipText invite = peer.Expect("INVITE");
    peer.Respond(invite, "200 OK", {{}, Sdp(5000, kSilentName)});
    // The ACK goes at once; only the host's part waits for the name.
    SipText ack;
    EXPECT_LT(Timed([&] { ack = peer.Expect("ACK"); }), 200ms);
    EXPECT_EQ(ack.Header("Call-ID"), invite.Header("Call-ID"));
    EXPECT_EQ(ack.Header("CSeq"), invite.Header("CSeq").substr(0, invite.Header("CSeq").find(' ')) + " ACK");
    EXPECT_THAT(ack.Header("To"), HasSubstr(";tag=peer-tag"));
    ExpectAllElseToGoOnWhileLookingUp(kSilentName);
    EXPECT_TRUE(call->WaitFor("answer 200 5000"));
    EXPECT_TRUE(host.log->WaitFor("(code = 70018)"));
    Finish(term);
}

TEST_F(HostNames, ANameThatTheServerAnswersGivesACallWhoseAudioGoesToItsAddress) {
    Caller caller(0);
    caller.mediaHost = kKnownName;
    caller.Call();
    EXPECT_TRUE(caller.HearsEcho());
    EXPECT_EQ(names.QueriesFor(kKnownName), 1);
}

/// A peer's description gets the first four of its names looked up, and no more.
TEST_F(HostNames, AnOfferThatNamesMoreThanFourHostsHasOnlyTheFirstFourLookedUp) {
    // The audio is where the fifth name is, after four streams of video.
    std::string offer = "v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=call\r\nt=0 0\r\n";
    for (const char* name : {"a", "b", "c", "d"})
        offer +=
            "m=video 5002 RTP/AVP 96\r\nc=IN IP4 " + std::string(name) + ".example.test\r\na=rtpmap:96 H264/90000\r\n";
    offer += "m=audio 5000 RTP/AVP 8\r\nc=IN IP4 e.example.test\r\n";
    peer.NewCall();
    const SipText invite = peer.Request("INVITE", {{}, offer});
    const SipText refusal = peer.Expect("488");
    ExpectResponseTo(invite, refusal, "INVITE");
    peer.Ack(refusal);
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_EQ(names.QueriesFor(std::string(name) + ".example.test"), 1) << name;
    EXPECT_EQ(names.QueriesFor("e.example.test"), 0);
}

/// A caller that gives up while the name in its offer is looked up hears the end at once, and the host never hears of
/// the call.
TEST_F(HostNames, ACallCancelledWhileItsOfferIsLookedUpEndsAtOnceAndUnseen) {
    peer.NewCall();
    const SipText invite = peer.Request("INVITE", {{}, Sdp(5000, kSilentName)});
    ASSERT_TRUE(WaitUntil([&] { return names.QueriesFor(kSilentName) > 0; }));
    SipText cancelled;
    SipText terminated;
    EXPECT_LT(Timed([&] {
                  peer.Cancel(invite);
                  cancelled = peer.Expect("200");
                  terminated = peer.Expect("487");
              }),
              200ms);
    EXPECT_THAT(cancelled.Header("CSeq"), testing::EndsWith(" CANCEL"));
    ExpectResponseTo(invite, terminated, "INVITE");
    peer.Ack(terminated);
    EXPECT_TRUE(host.log->WaitFor("ended before it was offered"));
    EXPECT_EQ(host.log->Count("received call"), 0);
}

/// Nobody waits for a lookup that has been left behind, neither Destroy nor the watchdog.
TEST_F(HostNames, TheGatewayStopsAtOnceWhileALookupMeetsSilence) {
    peer.NewCall();
    peer.Request("INVITE", {{}, Sdp(5000, kSilentName)});
    ASSERT_TRUE(WaitUntil([&] { return names.QueriesFor(kSilentName) > 0; }));
    EXPECT_LT(Timed([&] { host.Stop(); }), 500ms);
}

}  // namespace
}  // namespace zelmo::test
