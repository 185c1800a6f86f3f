#include "tests/stack/sip/SessionFixture.h"

namespace zelmo::stack::sip {
namespace {

using SipCaller = SessionFixture;

TEST_F(SipCaller, RepeatsAnUnansweredInviteAndTimesOut) {
    const SipText invite = Call();
    Pass(kTransactionTimeout);
    // After 0.5, 1.5, 3.5, 7.5, 15.5 and 31.5 s; the last may lose against the timeout.
    EXPECT_THAT(peer.CopiesOf(invite), testing::AnyOf(6, 7));
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 408"));
    ExpectNothingLeft();
}

TEST_F(SipCaller, RingsWithoutLimitAndAcknowledgesEveryCopyOfTheFinalResponse) {
    for (const char* status : {"486 Busy Here", "200 OK"}) {
        const SipText invite = Call();
        peer.Respond(invite, "180 Ringing");
        Pass(5min);
        EXPECT_THAT(Events(), ElementsAre("EARLY 180"));
        const SipText response = peer.Respond(invite, status, {{}, Sdp(5000)});
        const SipText ack = peer.Expect("ACK");
        EXPECT_EQ(ack.Header("To"), response.Header("To"));
        EXPECT_EQ(ack.Header("Via") == invite.Header("Via"), status[0] != '2');
        Events();
        peer.Send(response.text);
        EXPECT_EQ(peer.CopiesOf(ack), 2);
        EXPECT_THAT(Events(), IsEmpty());
    }
}

TEST_F(SipCaller, CancelWaitsForAProvisionalResponseAndEndsByTimeout) {
    const SipText invite = Call();
    ASSERT_EQ(session->End(kDecline, {}, {{"Reason", "Q.850;cause=16"}}), Status::Success);
    peer.ExpectNothing();
    peer.Respond(invite, "100 Trying");
    const SipText cancel = peer.Expect("CANCEL");
    EXPECT_EQ(cancel.Header("Via"), invite.Header("Via"));
    EXPECT_EQ(cancel.Header("Reason"), "Q.850;cause=16");
    peer.Respond(cancel, "200 OK");
    peer.Respond(invite, "180 Ringing");
    Pass(kTransactionTimeout);
    EXPECT_THAT(Events(), Contains("DISCONNCTD 408"));
    ExpectNothingLeft();
}

TEST_F(SipCaller, TakesTheFirstForkThatAnswersAndHangsUpOnTheSecond) {
    const SipText invite = Call();
    for (const std::string fork : {"a", "b"}) {
        peer.tag = fork;
        const SipText ringing = peer.Respond(invite, "180 Ringing", {{"Require: 100rel", "RSeq: 1"}});
        const SipText prack = peer.Expect("PRACK");
        EXPECT_EQ(prack.Header("To"), ringing.Header("To"));
        peer.Respond(prack, "200 OK");
    }
    peer.tag = "a";
    peer.Respond(invite, "200 OK", {{}, Sdp(5000)});
    peer.Expect("ACK");
    peer.tag = "b";
    peer.Respond(invite, "200 OK", {{"Contact: <sip:second@127.0.0.3:5062>"}, Sdp(6000)});
    peer.Expect("ACK sip:second@");
    peer.Respond(peer.Expect("BYE sip:second@"), "200 OK");
    EXPECT_THAT(Events(), ElementsAre("EARLY 180", "EARLY 180", "CONNECTING", "media 5000", "CONFIRMED"));

    session->End(kOk);
    const SipText bye = peer.Expect("BYE sip:peer@");
    EXPECT_THAT(bye.Header("To"), HasSubstr("tag=a"));
    peer.Respond(bye, "200 OK");
    ExpectNothingLeft();
}

TEST_F(SipCaller, AcknowledgesReliableResponsesOnceAndInOrder) {
    const SipText invite = Call();
    const auto progress = [&](int sequence) {
        peer.Respond(invite, "183 Progress", {{"Require: 100rel", "RSeq: " + std::to_string(sequence)}, Sdp(5000)});
    };
    progress(10);
    EXPECT_EQ(peer.Expect("PRACK").Header("RAck"), "10 " + invite.Header("CSeq"));
    progress(10);
    progress(12);
    progress(11);
    EXPECT_EQ(peer.Expect("PRACK").Header("RAck"), "11 " + invite.Header("CSeq"));
    peer.Respond(invite, "200 OK");
    peer.Expect("ACK");
    EXPECT_THAT(Events(), ElementsAre("EARLY 183", "media 5000", "EARLY 183", "CONNECTING", "CONFIRMED"));
}

TEST_F(SipCaller, FollowsLooseAndStrictRoutes) {
    ConnectAsCaller({"Record-Route: <sip:far.invalid;lr>, <sip:127.0.0.3:5062;lr>", "Contact: <sip:phone@10.9.9.9>"});
    session->SendRequest("INFO");
    EXPECT_THAT(peer.Expect("INFO sip:phone@10.9.9.9 ").Headers("Route"),
                ElementsAre("<sip:127.0.0.3:5062;lr>", "<sip:far.invalid;lr>"));

    ConnectAsCaller({"Record-Route: <sip:far.invalid;lr>, <sip:127.0.0.3:5062>", "Contact: <sip:phone@10.9.9.9>"});
    session->SendRequest("INFO");
    EXPECT_THAT(peer.Expect("INFO sip:127.0.0.3:5062 ").Headers("Route"),
                ElementsAre("<sip:far.invalid;lr>", "<sip:phone@10.9.9.9>"));
}

TEST_F(SipCaller, LooksUpATargetThatThePeerNamesInTheBackground) {
    test::SipPeer named("127.0.0.1", 5070);
    Attach(named);
    ConnectAsCaller();
    peer.Request("UPDATE", {{"Contact: <sip:moved@localhost:5070>"}});
    peer.Expect("200");
    session->SendRequest("INFO");
    named.Expect("INFO sip:moved@localhost:5070");

    peer.Request("UPDATE", {{"Contact: <sip:moved@nowhere.invalid>"}});
    peer.Expect("200");
    EXPECT_EQ(session->End(kOk), Status::Success);
    ASSERT_TRUE(test::WaitUntil([&] { return Pass(0ms), session->State() == InviteState::Disconnected; }));
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 503"));
}

TEST_F(SipCaller, AnswersChallengesOnAnyRequest) {
    const test::SipContent challenge{{R"(Proxy-Authenticate: Digest realm="r", nonce="n")"}};
    const SipText first = Call();
    peer.Respond(first, "183 Progress", {{"Record-Route: <sip:10.9.9.9;lr>"}});
    peer.Respond(first, "407 Who", challenge);
    peer.Expect("ACK");
    const SipText second = peer.Expect("INVITE");
    EXPECT_GT(std::stoi(second.Header("CSeq")), std::stoi(first.Header("CSeq")));
    EXPECT_EQ(second.Header("To"), first.Header("To"));
    peer.Respond(second, "200 OK", {{}, Sdp(5000)});
    EXPECT_THAT(peer.Expect("ACK").Header("Proxy-Authorization"), HasSubstr("alice"));
    Events();

    session->End(kOk);
    peer.Respond(peer.Expect("BYE"), "407 Who", challenge);
    const SipText bye = peer.Expect("BYE");
    EXPECT_THAT(bye.Header("Proxy-Authorization"), HasSubstr("alice"));
    peer.Respond(bye, "407 Who", challenge);
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 407"));
}

TEST_F(SipCaller, EndsTheCallWhenThePeerHasLostIt) {
    ConnectAsCaller();
    session->SendRequest("INFO");
    peer.Expect("INFO");
    Pass(kTransactionTimeout);
    EXPECT_THAT(Events(), ElementsAre("INFO 408"));
    session->SendRequest("UPDATE");
    peer.Expect("UPDATE");
    Pass(kTransactionTimeout);
    peer.Expect("BYE");
    EXPECT_THAT(Events(), ElementsAre("UPDATE 408", "DISCONNCTD 408"));

    ConnectAsCaller();
    session->Reinvite(Parsed(4002));
    peer.Respond(peer.Expect("INVITE"), "481 Gone");
    EXPECT_THAT(Events(), ElementsAre("DISCONNCTD 481"));
    ExpectNothingLeft();
}

TEST_F(SipCaller, AByeEndsAReinviteThatIsNeverAnswered) {
    ConnectAsCaller();
    session->Reinvite(Parsed(4002));
    peer.Respond(peer.Expect("INVITE"), "100 Trying");
    peer.Request("BYE");
    peer.Expect("200");
    ExpectNothingLeft();
}

TEST_F(SipCaller, FailsCleanlyOnceTheEndpointIsClosed) {
    ConnectAsCaller();
    endpoint->Close();
    EXPECT_EQ(session->SendRequest("INFO"), Status::InvalidOperation);
    EXPECT_EQ(session->End(kOk), Status::InvalidOperation);
    const test::SipPeer portIsFree("127.0.0.2", 5060);
    ExpectNothingLeft();
}

}  // namespace
}  // namespace zelmo::stack::sip
