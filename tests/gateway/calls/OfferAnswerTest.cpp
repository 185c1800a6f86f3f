#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {
namespace {

class OfferAnswer : public CallFixture {
protected:
    /// Answers the gateway's re-INVITE, which must offer that port.
    void RespondToOffer(int port, const std::string& status, const SipContent& content = {}) {
        const SipText invite = peer.Expect("INVITE");
        EXPECT_EQ(invite.Body(), Sdp(port));
        peer.Respond(invite, status, content);
        peer.Expect("ACK");
    }
};

TEST_F(OfferAnswer, TheOffererHearsOfEachOutcomeOnce) {
    const auto call = Connect(nullptr, {.user = "alice", .password = "secret"});
    ASSERT_EQ(call->SendOffer(Sdp(4002)), S_OK);
    RespondToOffer(4002, "407 Who", {{R"(Proxy-Authenticate: Digest realm="r", nonce="n")"}});
    RespondToOffer(4002, "200 OK", {{}, Sdp(5002)});
    ASSERT_EQ(call->SendOffer(Sdp(4004)), S_OK);
    RespondToOffer(4004, "488 No Way");
    ASSERT_EQ(call->SendOffer(Sdp(4006)), S_OK);
    RespondToOffer(4006, "200 Without An Answer");
    peer.ExpectNothing();
    EXPECT_THAT(call->Events(), ElementsAre("answer 200 5002", "answer 488 No Way", "answer 200 5002"));
    EXPECT_TRUE(LoggedError("exception in SIPUserAgent::ProcessMediaUpdated"));
}

TEST_F(OfferAnswer, TheOffererNeverHearsOfAChallengeOrATimeoutNorOfTheNextOffersAnswer) {
    const auto call = Connect();
    const auto challenged = MakeCom<TestCall>();
    ASSERT_EQ(call->Agent().As<ISDPAgent>()->Offer(DescriptionOf(Sdp(4002)).Get(), challenged.Get()), S_OK);
    ASSERT_EQ(call->SendOffer(Sdp(4004)), S_OK);
    RespondToOffer(4002, "407 Who", {{R"(Proxy-Authenticate: Digest realm="r", nonce="n")"}});
    RespondToOffer(4004, "200 OK", {{}, Sdp(5004)});
    EXPECT_EQ(call->Next(), "answer 200 5004");
    EXPECT_THAT(challenged->Events(), IsEmpty());
    EXPECT_EQ(ReferenceCount(*static_cast<ISDPOfferer*>(challenged.Get())), 1);

    ASSERT_EQ(call->SendOffer(Sdp(4006)), S_OK);
    SkipSipTime(32s);
    EXPECT_THAT(call->Next(), StartsWith("Disconnected 408"));
}

TEST_F(OfferAnswer, AFirstOfferThatNeverGetsAnAnswerCountsAsRefused) {
    const auto call = host.Place();
    RespondToOffer(4000, "200 Without An Answer");
    EXPECT_TRUE(call->WaitFor("answer 488"));
}

TEST_F(OfferAnswer, AnOfferInAResponseIsNotPresented) {
    const auto call = Connect(nullptr, {.offer = nullptr});
    peer.ExpectNothing();
    EXPECT_EQ(host.log->Count("ISDPAgent::Offer()"), 0);
}

TEST_F(OfferAnswer, TheHostMayOfferAgainFromInsideAnAnswer) {
    const auto call = host.NewCall();
    call->onAnswer = [&, port = 4000](ISessionDescription*) mutable {
        if (port < 4004)
            call->SendOffer(Sdp(port += 2));
    };
    Connect(call);
    RespondToOffer(4002, "488 No Way");
    RespondToOffer(4004, "200 OK", {{}, Sdp(5004)});
    peer.ExpectNothing();
    EXPECT_THAT(call->Events(), ElementsAre("answer 488 No Way", "answer 200 5004"));
}

TEST_F(OfferAnswer, OneOfferWaitsForTheInviteInProgress) {
    const auto call = BeCalled();
    ASSERT_EQ(call->SendOffer(Sdp(4002)), S_OK);
    EXPECT_EQ(call->SendOffer(Sdp(4004)), E_FAIL);
    EXPECT_TRUE(LoggedError("cannot make SDP offer to incoming: there is another pending offer"));
    call->SendAnswer(Sdp(4000));
    const SipText ok = peer.Expect("200");
    peer.ExpectNothing();
    peer.Ack(ok);
    RespondToOffer(4002, "200 OK", {{}, Sdp(5002)});
    EXPECT_TRUE(call->WaitFor("answer 200 5002"));
}

TEST_F(OfferAnswer, AnOfferQueuedBehindAFailureWaitsForTheNextSuccess) {
    const auto call = Connect();
    call->SendOffer(Sdp(4002));
    call->SendOffer(Sdp(4004));
    RespondToOffer(4002, "488 No Way");
    peer.ExpectNothing();
    call->SendOffer(Sdp(4006));
    RespondToOffer(4006, "200 OK", {{}, Sdp(5006)});
    RespondToOffer(4004, "200 OK", {{}, Sdp(5004)});
}

/// Once answered, a call reports its 2xx, and an answer with status 0 to a later offer succeeds as that did.
TEST_F(OfferAnswer, AnAnsweredCallKeepsTheCodeOfItsAnswerNotThatOfItsProgress) {
    const auto call = BeCalled();
    ASSERT_EQ(call->Agent()->ChangeEarlyStatusUAS(183, nullptr, nullptr), S_OK);
    peer.Expect("183");
    ASSERT_EQ(call->SendAnswer(Sdp(4000), 200, "Fine"), S_OK);
    peer.Ack(peer.Expect("200 Fine"));
    EXPECT_EQ(call->Next(), "Early 183 Session Progress");
    EXPECT_EQ(call->Next(), "Connecting 200 Fine");
    EXPECT_EQ(call->Next(), "Confirmed 200 Fine");
    peer.Request("INVITE", {{}, Sdp(5002)});
    ASSERT_TRUE(call->WaitFor("offer 5002"));
    ASSERT_EQ(call->SendAnswer(Sdp(4002), 0), S_OK);
    const SipText ok = peer.Expect("200 OK");
    EXPECT_EQ(ok.Body(), Sdp(4002));
    peer.Ack(ok);
    peer.ExpectNothing();
}

TEST_F(OfferAnswer, ARemoteOfferThatTheHostRefusesGets488) {
    const auto call = host.NewCall();
    call->onOffer = [](ISessionDescription*, ISDPOfferer*) { return E_FAIL; };
    Connect(call);
    peer.Request("INVITE", {{}, Sdp(5002)});
    peer.Expect("100");
    peer.Ack(peer.Expect("488"));
    EXPECT_TRUE(LoggedError("hr failed: HRESULT = 0x80004005"));
    EXPECT_EQ(call->Agent()->SendUpdateRequest(), S_OK);
}

TEST_F(OfferAnswer, ALateAnswerSendsNothing) {
    const auto call = BeCalled();
    call->Agent()->EndSession(486, nullptr, nullptr);
    peer.Ack(peer.Expect("486"));
    peer.ExpectNothing();
    EXPECT_EQ(call->SendAnswer(Sdp(4000)), S_OK);
    EXPECT_EQ(host.log->Count("call invite session is destroyed on SDP answer"), 1);
    call->ReleaseAgent();
    EXPECT_EQ(call->SendAnswer(Sdp(4000)), E_FAIL);
    peer.ExpectNothing();
}

TEST(QueuedOffer, IsDroppedWhenItsAgentGoesBeforeTheTaskRuns) {
    CallHost host;
    host.StartByHand();
    SipPeer peer;
    peer.whileWaiting = [&] { host->HandleEvents(0, nullptr, nullptr); };
    const auto call = host.Place();
    ASSERT_EQ(call->SendOffer(Sdp(4002)), S_OK);
    peer.Respond(peer.Expect("INVITE"), "200 OK", {{}, Sdp(5000)});
    ASSERT_TRUE(host.HandleEventsUntil([&] { return host.log->Count("now we can send SDP offer") == 1; }));
    call->ReleaseAgent();
    peer.Expect("ACK");
    peer.ExpectNothing();
    EXPECT_EQ(ReferenceCount(*static_cast<ISIPUAManager*>(call.Get())), 2);
}

}  // namespace
}  // namespace zelmo::test
