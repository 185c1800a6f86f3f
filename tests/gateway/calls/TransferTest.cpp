#include <future>

#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {
namespace {

class Transfer : public CallFixture {
protected:
    /// The peer refers a connected call; the host answers with the code, unless that is 0, and returns the result.
    void ReferGateway(long code, HRESULT result = S_OK) {
        call = host.NewCall();
        call->onRefer = [=, this](IReferee* given) {
            referee.set_value(given);
            if (code != 0)
                given->AnswerReferTransaction(code, nullptr);
            return result;
        };
        Connect(call);
        referee = {};
        peer.Request("REFER", {{"r: <sip:carol@example.com?Replaces=a%3Bb>"}});
    }

    ComPtr<IReferee> Referee() { return referee.get_future().get(); }

    SipText ReferPeer() {
        call = Connect();
        EXPECT_EQ(call->Agent()->SendRefer(Bstr("<sip:carol@example.com>"), nullptr, call.Get()), S_OK);
        return peer.Expect("REFER");
    }

    ComPtr<TestCall> call;
    std::promise<ComPtr<IReferee>> referee;
};

TEST_F(Transfer, AReferThatTheHostRefusesOrIgnoresHasNoSubscription) {
    for (const auto& [code, result, response] : {std::tuple{603, S_OK, "603"}, {0, S_OK, "500"}, {0, E_FAIL, "500"}}) {
        ReferGateway(code, result);
        peer.Expect(response);
        EXPECT_EQ(call->Next(), "refer <sip:carol@example.com?Replaces=a%3Bb>");
        const auto late = Referee();
        EXPECT_EQ(late->AnswerReferTransaction(202, nullptr), E_FAIL);
        EXPECT_EQ(late->AnswerReferTransaction(403, nullptr), E_FAIL);
        EXPECT_EQ(late->Notify(SubscriptionState::Active, 180, nullptr), E_FAIL);
        peer.ExpectNothing();
    }
    peer.Request("REFER");
    peer.Expect("400 Refer-To header not found");
}

/// In a blind transfer the transferor hangs up at once, and still hears the outcome.
TEST_F(Transfer, NotifyFailsForBadTextAndOnceTheSubscriptionIsOverButNotWithTheCall) {
    ReferGateway(202);
    peer.Expect("202");
    const SipText trying = peer.Expect("NOTIFY");
    peer.Request("BYE");
    peer.Expect("200");
    peer.Respond(trying, "200 OK");
    EXPECT_TRUE(call->WaitFor("Disconnected 200"));
    const auto accepted = Referee();
    EXPECT_EQ(accepted->Notify(SubscriptionState::Active, 180, Bstr("Ringing\r\nX: y")), E_FAIL);
    ASSERT_EQ(accepted->Notify(SubscriptionState::Terminated, 200, nullptr), S_OK);
    const SipText outcome = peer.Expect("NOTIFY");
    EXPECT_EQ(outcome.Header("Subscription-State"), "terminated;reason=noresource");
    EXPECT_EQ(outcome.Body(), "SIP/2.0 200 OK\r\n");
    peer.Respond(outcome, "200 OK");
    EXPECT_EQ(accepted->Notify(SubscriptionState::Terminated, 200, nullptr), E_FAIL);
    SkipSipTime(600s);
    peer.ExpectNothing();
}

TEST_F(Transfer, SendReferChecksItsRefererBeforeItSends) {
    EXPECT_EQ(Connect()->Agent()->SendRefer(Bstr("<sip:carol@example.com>"), nullptr, nullptr), E_FAIL);
    EXPECT_TRUE(LoggedError("arguement 'referer' cannot be NULL in TransferInitiator::TransferInitiator"));
    peer.ExpectNothing();
}

TEST_F(Transfer, ARefusedReferIsReportedAndTheRefererReleased) {
    peer.Respond(ReferPeer(), "403 Never");
    EXPECT_EQ(call->Next(), "referred 403 Never");
    call->Leave();
    EXPECT_TRUE(WaitUntil([&] { return ReferenceCount(*static_cast<IReferer*>(call.Get())) == 2; }));
}

TEST_F(Transfer, UnreadableProgressIsOnlyLoggedAndSilenceEndsWith500) {
    peer.Respond(ReferPeer(), "202 Accepted");
    for (const auto& [type, body, warning] : {std::tuple{"message/sipfrag", "", "without message body"},
                                              {"text/plain", "SIP/2.0 200 OK\r\n", "with non message/sipfrag content"},
                                              {"Message/SipFrag", "hello", "with invalid message/sipfrag content"}}) {
        peer.Request("NOTIFY",
                     {{"Event: refer", "Subscription-State: active", std::string("Content-Type: ") + type}, body});
        peer.Expect("200");
        EXPECT_TRUE(host.log->WaitFor(warning));
    }
    SkipSipTime(600s);
    EXPECT_EQ(call->Next(), "notify 5 500 Server Internal Error");
}

using InfoRequest = CallFixture;

TEST_F(InfoRequest, NeedsABodyAndItsOutcomeIsOnlyLogged) {
    const auto call = Connect();
    peer.Request("INFO");
    peer.Expect("400");
    ASSERT_EQ(call->Agent()->SendInfo(Bstr("100%s")), S_OK);
    EXPECT_EQ(peer.Expect("INFO").Body(), "100%s");
    EXPECT_EQ(host.log->Count(">> SIPUserAgent::SendInfo() outgoing\r\n100%s"), 1);
    SkipSipTime(32s);
    EXPECT_TRUE(host.log->WaitFor("outgoing failed to send DTMF with INFO: status = 408"));
    EXPECT_THAT(call->Events(), IsEmpty());
}

}  // namespace
}  // namespace zelmo::test
