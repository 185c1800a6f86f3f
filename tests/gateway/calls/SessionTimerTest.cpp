// Session timers that the gateway runs by itself, with a scripted peer whose audio the host echoes.
#include "tests/gateway/calls/CallFixture.h"
#include "tests/host/Caller.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

using namespace std::chrono_literals;
using testing::Each;
using testing::Not;

int AudioPortOf(const SipText& message) {
    const std::string opening = "m=audio ";
    return std::stoi(message.Body().substr(message.Body().find(opening) + opening.size()));
}

class SessionTimers : public testing::Test {
protected:
    void SetUp() override {
        host.onIncoming = [this](TestCall& call, const IncomingCall&) {
            call.onOffer = [this, &call](ISessionDescription* offer, ISDPOfferer* offerer) {
                const HRESULT result = host->CreateLocalRTPTermOnRemoteSDPOffer(
                    Bstr("rtp"), host.settings.Get(), nullptr, offer, MediaDirection::SendReceive, 0, 0,
                    PayloadType::None, PayloadType::None, term.Put());
                if (FAILED(result))
                    return result;
                Echo();
                return offerer->Answer(&call, LocalSdp().Get(), 200, nullptr);
            };
            return S_OK;
        };
        host.Start();
    }

    void TearDown() override {
        if (term)
            Finish(term, echo);
    }

    ComPtr<ISessionDescription> LocalSdp() {
        ComPtr<ISessionDescription> description;
        Require(term->GetMediaSessionDescription(description.Put()), "GetMediaSessionDescription");
        return description;
    }

    /// The host plays what the term receives back to it.
    void Echo() {
        Require(host->CreateDelayChannel(Bstr("echo"), echo.Put()), "CreateDelayChannel");
        Connect(term, echo);
        Connect(echo, term);
    }

    /// The peer calls with these headers, and the host answers.
    std::pair<ComPtr<TestCall>, SipText> BeCalled(std::vector<std::string> headers) {
        peer.sip.NewCall();
        peer.sip.Request("INVITE", {std::move(headers), Sdp(peer.rtp.Local().port)});
        const SipText ok = peer.sip.Expect("200");
        peer.sip.Ack(ok);
        peer.calleeRtp = Address("127.0.0.2", AudioPortOf(ok));
        auto call = host.NextIncoming();
        EXPECT_TRUE(call->WaitFor("Confirmed"));
        return {call, ok};
    }

    /// Once the peer's INFO is answered, the gateway has handled all that the peer sent before it.
    void Sync() {
        peer.sip.Request("INFO", {{"Content-Type: application/dtmf-relay"}, "Signal=1\r\n"});
        peer.sip.Expect("200");
    }

    CallHost host;
    Caller peer{0};
    ComPtr<ILocalRTPTerm> term;
    ComPtr<IDelayChannel> echo;
};

TEST_F(SessionTimers, AnIncomingCallIsRefreshedByReinviteAndKeepsItsAudio) {
    const auto [call, ok] = BeCalled({"Session-Expires: 90", "Supported: timer", "Allow: INVITE, ACK, BYE, CANCEL"});
    EXPECT_EQ(ok.Header("Session-Expires"), "90;refresher=uas");
    EXPECT_EQ(ok.Header("Require"), "");
    ASSERT_TRUE(peer.HearsEcho());
    for (int round = 0; round < 3; ++round) {
        SkipSipTime(45s);
        const SipText refresh = peer.sip.Expect("INVITE");
        EXPECT_EQ(refresh.Header("Session-Expires"), "90;refresher=uac");
        EXPECT_EQ(refresh.Body(), ok.Body());
        peer.sip.Respond(refresh, "200 OK", {{"Session-Expires: 90;refresher=uac"}, Sdp(peer.rtp.Local().port)});
        peer.sip.Expect("ACK");
        EXPECT_TRUE(peer.HearsEcho());
    }
    EXPECT_THAT(call->Events(), Each(Not(StartsWith("offer"))));
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(SessionTimers, AnOutgoingCallIsRefreshedByUpdateAndKeepsItsAudio) {
    const auto call = host.PlaceFromTerm(peer.sip.Uri(), term);
    const SipText invite = peer.sip.Expect("INVITE");
    EXPECT_EQ(invite.Header("Session-Expires"), "");
    peer.sip.Respond(invite, "200 OK",
                     {{"Session-Expires: 90;refresher=uac", "Require: timer", "Allow: INVITE, ACK, BYE, UPDATE"},
                      Sdp(peer.rtp.Local().port)});
    peer.sip.Expect("ACK");
    peer.calleeRtp = Address("127.0.0.2", AudioPortOf(invite));
    ASSERT_TRUE(call->WaitFor("Confirmed"));
    Echo();
    ASSERT_TRUE(peer.HearsEcho());
    for (int round = 0; round < 3; ++round) {
        SkipSipTime(45s);
        const SipText refresh = peer.sip.Expect("UPDATE");
        EXPECT_EQ(refresh.Header("Session-Expires"), "90;refresher=uac");
        EXPECT_EQ(refresh.Body(), "");
        peer.sip.Respond(refresh, "200 OK", {{"Session-Expires: 90;refresher=uac"}});
        Sync();
        EXPECT_TRUE(peer.HearsEcho());
    }
    // The host hears of the UPDATEs that it sends, and not of these.
    EXPECT_THAT(call->Events(), Each(Not(StartsWith("updated"))));
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(SessionTimers, ACallWhosePeerRefusesUpdateGoesOnWithReinvitesAndKeepsItsAudio) {
    const auto call = host.PlaceFromTerm(peer.sip.Uri(), term);
    const SipText invite = peer.sip.Expect("INVITE");
    // A border controller that passes on the far end's Allow, and refuses UPDATE itself.
    const std::string allow = "Allow: INVITE, ACK, BYE, UPDATE";
    peer.sip.Respond(invite, "200 OK",
                     {{"Session-Expires: 90;refresher=uac", "Require: timer", allow}, Sdp(peer.rtp.Local().port)});
    peer.sip.Expect("ACK");
    peer.calleeRtp = Address("127.0.0.2", AudioPortOf(invite));
    ASSERT_TRUE(call->WaitFor("Confirmed"));
    Echo();
    SkipSipTime(45s);
    peer.sip.Respond(peer.sip.Expect("UPDATE"), "405 Method Not Allowed", {{"Allow: INVITE, ACK, BYE"}});
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            SkipSipTime(45s);
        const SipText refresh = peer.sip.Expect("INVITE");
        EXPECT_EQ(refresh.Header("Session-Expires"), "90;refresher=uac");
        EXPECT_EQ(refresh.Body(), invite.Body());
        peer.sip.Respond(refresh, "200 OK", {{"Session-Expires: 90;refresher=uac", allow}, Sdp(peer.rtp.Local().port)});
        peer.sip.Expect("ACK");
        EXPECT_TRUE(peer.HearsEcho());
    }
    EXPECT_THAT(call->Events(), Each(Not(StartsWith("Disconnected"))));
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(SessionTimers, ACallWhosePeerStopsRefreshingEndsWithByeAndTheHostHearsWhy) {
    const auto [call, ok] = BeCalled({"Session-Expires: 90;refresher=uac", "Supported: timer"});
    EXPECT_EQ(ok.Header("Session-Expires"), "90;refresher=uac");
    EXPECT_EQ(ok.Header("Require"), "timer");
    // The peer refreshes twice; the offer of its re-INVITE is the one in force, which the host does not see again.
    SkipSipTime(50s);
    peer.sip.Request("INVITE", {{"Session-Expires: 90;refresher=uac", "Supported: timer"}, Sdp(peer.rtp.Local().port)});
    const SipText answer = peer.sip.Expect("200");
    EXPECT_EQ(answer.Body(), ok.Body());
    EXPECT_EQ(answer.Header("Session-Expires"), "90;refresher=uac");
    peer.sip.Ack(answer);
    Sync();
    SkipSipTime(50s);
    peer.sip.Request("UPDATE", {{"Session-Expires: 90;refresher=uac", "Supported: timer"}});
    EXPECT_EQ(peer.sip.Expect("200").Header("Session-Expires"), "90;refresher=uac");
    EXPECT_TRUE(peer.HearsEcho());
    EXPECT_THAT(call->Events(), Each(Not(StartsWith("offer"))));

    SkipSipTime(58s);
    Sync();
    SkipSipTime(2s);
    peer.sip.Respond(peer.sip.Expect("BYE"), "200 OK");
    EXPECT_EQ(call->Next(), "info Signal=1\r\n");
    EXPECT_EQ(call->Next(), "Disconnected 408 Session timer expired");
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

}  // namespace
}  // namespace zelmo::test
