#include "tests/stack/sip/SessionFixture.h"

namespace zelmo::stack::sip {
namespace {

using SipCallee = SessionFixture;

std::string Replaced(std::string text, const std::string& part, const std::string& replacement) {
    return text.replace(text.find(part), part.size(), replacement);
}

TEST_F(SipCallee, RefusesInvitesThatItCannotTake) {
    peer.Request("INVITE", {{"Require: 100rel, precondition"}, Sdp(5000)});
    EXPECT_EQ(peer.Expect("420").Header("Unsupported"), "precondition");
    peer.Request("INVITE", {{"Content-Type: text/plain"}, "hello"});
    EXPECT_EQ(peer.Expect("415").Header("Accept"), "application/sdp");
    peer.Request("INVITE", {{}, "v=0\r\nm=nonsense\r\n"});
    peer.Expect("400");
    EXPECT_FALSE(session);

    peer.Request("INVITE", {{"Content-Type: multipart/mixed;boundary=cut"},
                            "--cut\r\nContent-Type: application/sdp\r\n\r\n" + Sdp(5000) + "--cut--\r\n"});
    peer.Expect("100");
    EXPECT_EQ(session->RemoteOffer(), Parsed(5000));
}

TEST_F(SipCallee, RespondsToTheSourceAddressAndWithRportToItsPort) {
    test::SipPeer behindNat("127.0.0.3", 6000);
    Attach(behindNat);
    const auto sendFrom = [&](const std::string& sentBy) {
        behindNat.Send(Replaced(behindNat.Compose("OPTIONS").text, "UDP 127.0.0.3:6000", "UDP " + sentBy));
    };
    sendFrom("10.1.1.1:5062");
    EXPECT_THAT(peer.Expect("501").Header("Via"), HasSubstr(";received=127.0.0.3"));
    sendFrom("10.1.1.1;rport");
    EXPECT_THAT(behindNat.Expect("501").Header("Via"), HasSubstr(";rport=6000"));
}

TEST_F(SipCallee, ARepeatedInviteIsOneCall) {
    const SipText invite = BeCalled();
    session->Answer(180);
    const SipText ringing = peer.Expect("180");
    peer.Send(invite.text);
    EXPECT_EQ(peer.CopiesOf(ringing), 2);
    peer.Send(Replaced(invite.text, "z9hG4bK", "z9hG4bK-other-path"));
    peer.Expect("482");
}

TEST_F(SipCallee, RepeatsFinalResponsesUntilTheirAck) {
    for (const int code : {486, 200}) {
        peer.NewCall();
        BeCalled();
        session->Answer(code, {}, Parsed(4000));
        const SipText response = peer.Expect(std::to_string(code));
        Pass(4s);
        peer.Ack(response);
        const int copies = peer.CopiesOf(response);
        EXPECT_GE(copies, 4);
        Pass(2 * kTransactionTimeout);
        EXPECT_EQ(peer.CopiesOf(response), copies);
    }
    EXPECT_EQ(session->State(), InviteState::Confirmed);
}

TEST_F(SipCallee, AMissingAckEndsTheCallWithBye) {
    BeCalled();
    AnswerCall();
    Pass(kTransactionTimeout);
    peer.Expect("BYE");
    EXPECT_THAT(Events(), Contains("DISCONNCTD 408"));
    ExpectNothingLeft();
}

TEST_F(SipCallee, ItsByeWaitsForTheAck) {
    BeCalled();
    const SipText ok = AnswerCall();
    session->End(kOk);
    peer.ExpectNothing();
    peer.Ack(ok);
    peer.Respond(peer.Expect("BYE"), "200 OK");
    ExpectNothingLeft();
}

TEST_F(SipCallee, ACancelOrAByeEndsOnlyTheInviteThatIsUnanswered) {
    for (const bool byBye : {false, true}) {
        peer.NewCall();
        const SipText invite = BeCalled();
        session->Answer(180);
        peer.Expect("180");
        byBye ? void(peer.Request("BYE")) : peer.Cancel(invite);
        peer.Expect("200");
        peer.Ack(peer.Expect("487"));
        EXPECT_THAT(Events(), ElementsAre("EARLY 180", byBye ? "DISCONNCTD 200" : "DISCONNCTD 487"));
    }
    ExpectNothingLeft();

    peer.NewCall();
    const SipText invite = BeCalled();
    const SipText ok = AnswerCall();
    peer.Cancel(invite);
    peer.Expect("200");
    peer.Ack(ok);
    peer.Cancel(BeCalled({}, 5002));
    peer.Expect("200");
    peer.Expect("487");
    EXPECT_EQ(session->State(), InviteState::Confirmed);
}

TEST_F(SipCallee, SendsReliableResponsesOneAtATimeAndHoldsTheAnswerBack) {
    const SipText invite = BeCalled({"Require: 100rel"});
    const auto prack = [&](const std::string& sequence) {
        peer.Request("PRACK", {{"RAck: " + sequence + ' ' + invite.Header("CSeq")}});
    };
    session->Answer(180);
    session->Answer(183, {}, Parsed(4000));
    session->Answer(kOk);
    const SipText ringing = peer.Expect("180");
    Pass(2s);
    EXPECT_GE(peer.CopiesOf(ringing), 3);
    prack("0");
    peer.Expect("481");
    prack(ringing.Header("RSeq"));
    peer.Expect("200");
    const SipText progress = peer.Expect("183");
    EXPECT_EQ(std::stol(progress.Header("RSeq")), std::stol(ringing.Header("RSeq")) + 1);
    peer.ExpectNothing();
    prack(progress.Header("RSeq"));
    peer.Expect("200");
    EXPECT_EQ(peer.Expect("200").Header("CSeq"), invite.Header("CSeq"));
}

TEST_F(SipCallee, AMissingPrackRejectsTheCall) {
    BeCalled({"Require: 100rel"});
    session->Answer(180);
    peer.Expect("180");
    Pass(kTransactionTimeout);
    peer.Expect("500");
    ExpectNothingLeft();
}

TEST_F(SipCallee, HandlesReinvitesThatOverlapOrHaveNoOffer) {
    BeCalled();
    AnswerCall();
    // This one overtakes the ACK.
    BeCalled({}, 5002);
    peer.Request("INVITE", {{}, Sdp(5004)});
    EXPECT_NE(peer.Expect("500").Header("Retry-After"), "");
    peer.Ack(AnswerCall());
    Events();

    peer.Request("INVITE");
    const SipText offer = peer.Expect("200");
    EXPECT_EQ(offer.Body(), Sdp(4000));
    peer.Ack(offer, {{}, Sdp(5004)});
    EXPECT_THAT(Events(), ElementsAre("media 5004"));

    ASSERT_EQ(session->Reinvite(Parsed(4002)), Status::Success);
    peer.Expect("INVITE");
    peer.Request("INVITE", {{}, Sdp(5006)});
    peer.Expect("491");
}

TEST_F(SipCallee, AnswersRequestsThatDoNotFitTheDialog) {
    BeCalled();
    peer.Ack(AnswerCall());
    const SipText overtaken = peer.Compose("BYE");
    peer.Request("MESSAGE");
    EXPECT_THAT(peer.Expect("405").Header("Allow"), HasSubstr("INVITE, ACK, BYE"));
    // The listener leaves it unanswered; unlike the refused MESSAGE, it is in order, and later CSeqs must be higher.
    peer.Request("INFO");
    peer.Expect("500");
    peer.Send(overtaken.text);
    peer.Expect("500 Invalid CSeq");
    peer.Request("UPDATE", {{}, Sdp(5002)});
    peer.Expect("488");
    peer.Send(Replaced(peer.Compose("BYE").text, "tag=peer-tag", "tag=stranger"));
    peer.Expect("481");
    EXPECT_EQ(session->State(), InviteState::Confirmed);

    const SipText bye = peer.Request("BYE");
    const SipText ok = peer.Expect("200");
    peer.Send(bye.text);
    EXPECT_EQ(peer.CopiesOf(ok), 2);
    peer.Request("INFO");
    peer.Expect("481");
}

}  // namespace
}  // namespace zelmo::stack::sip
