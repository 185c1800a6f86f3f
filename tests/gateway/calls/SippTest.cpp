// Calls with SIPp, a peer that we did not write.
#include "tests/gateway/calls/CallFixture.h"
#include "tests/support/Sipp.h"

namespace zelmo::test {
namespace {

const SipContent kWithSdp{{}, Sdp(5000)};

class WithSipp : public testing::Test {
protected:
    void SetUp() override {
        host.onIncoming = [this](TestCall& call, const IncomingCall&) {
            const std::lock_guard lock(mutex_);
            if (prepare_)
                prepare_(call);
            return S_OK;
        };
        host.Start();
    }

    void TearDown() override {
        EXPECT_EQ(sipp->Failure(), "");
        EXPECT_THAT(host.log->Errors(), IsEmpty());
    }

    void PrepareIncoming(std::function<void(TestCall&)> prepare) {
        const std::lock_guard lock(mutex_);
        prepare_ = std::move(prepare);
    }

    ComPtr<TestCall> Call(const SippScenario& scenario, const Dial& dial = {}) {
        sipp.emplace(scenario);
        EXPECT_TRUE(Sipp::WaitUntilListening());
        return host.Place(dial);
    }

    ComPtr<TestCall> BeCalled(const SippScenario& scenario) {
        sipp.emplace(scenario);
        auto call = host.NextIncoming();
        EXPECT_EQ(call->Next(), "offer 5000");
        return call;
    }

    static SippScenario Inviting(const SipContent& content = kWithSdp) {
        return SippScenario().Send("INVITE", content).Expect("100");
    }

    /// The start of a scenario for Answer.
    static SippScenario Connected() { return Inviting().Expect("200", {"m=audio 4000"}).Ack(); }

    ComPtr<TestCall> Answer(const SippScenario& scenario) {
        auto call = BeCalled(scenario);
        call->SendAnswer(Sdp(4000));
        EXPECT_TRUE(call->WaitFor("Confirmed"));
        return call;
    }

    std::optional<Sipp> sipp;

private:
    std::mutex mutex_;
    std::function<void(TestCall&)> prepare_;

protected:
    CallHost host;
};

TEST_F(WithSipp, ItsBuiltInCallerMakesManyCalls) {
    constexpr int kCalls = 50;
    PrepareIncoming([](TestCall& call) {
        call.onOffer = [&call](ISessionDescription*, ISDPOfferer*) {
            call.Agent()->ChangeEarlyStatusUAS(180, nullptr, nullptr);
            return call.SendAnswer(Sdp(4000));
        };
        call.onState = [&call](CallState state, BSTR, IMessageHeaders*) {
            if (state == CallState::Disconnected)
                call.ReleaseAgent();
        };
    });
    const int before = Services().callsProcessed;
    sipp.emplace(std::vector<std::string>{"-sn", "uac", "-m", std::to_string(kCalls), "-l", "10", "-r", "500"});
    EXPECT_TRUE(WaitUntil([&] { return Services().callsProcessed == before + kCalls; }));
}

TEST_F(WithSipp, ItsBuiltInCalleeAnswers) {
    sipp.emplace(std::vector<std::string>{"-sn", "uas", "-m", "1", "-mp", "5000"});
    ASSERT_TRUE(Sipp::WaitUntilListening());
    const auto call = host.Place();
    EXPECT_EQ(call->Next(), "Early 180 Ringing");
    ASSERT_TRUE(call->WaitFor("answer 200 5000"));
    ASSERT_EQ(call->Agent()->SendByeRequest(), S_OK);
    EXPECT_TRUE(call->WaitFor("Disconnected 200"));
}

TEST_F(WithSipp, OurDigestIsAcceptedWithAndWithoutQop) {
    for (const std::string qop : {"", R"(, qop="auth")"}) {
        const auto call =
            Call(SippScenario()
                     .Expect("INVITE")
                     .Respond("401 Unauthorized", {{R"(WWW-Authenticate: Digest realm="r", nonce="n1")" + qop}})
                     .Expect("ACK")
                     .ExpectAuthorized("INVITE", "alice", "secret")
                     .Respond("200 OK", kWithSdp)
                     .Expect("ACK"),
                 {.user = "alice", .password = "secret"});
        EXPECT_EQ(call->Next(), "Connecting 200 OK");
        EXPECT_EQ(sipp->Failure(), "");
    }
}

TEST_F(WithSipp, OurCancelEndsTheCallEvenWhenItCrossesTheAnswer) {
    const auto cancelled = SippScenario().Expect("INVITE").Respond("180 Ringing").Expect("CANCEL").Respond("200 OK");
    for (const auto& scenario :
         {SippScenario(cancelled).RespondToInvite("487 Request Terminated").Expect("ACK"),
          SippScenario(cancelled).RespondToInvite("200 OK", kWithSdp).Expect("ACK").Expect("BYE").Respond("200 OK")}) {
        const auto call = Call(scenario);
        EXPECT_EQ(call->Next(), "Early 180 Ringing");
        EXPECT_EQ(call->Agent()->EndSession(487, nullptr, nullptr), S_OK);
        EXPECT_EQ(sipp->Failure(), "");
        EXPECT_THAT(call->Events(), IsEmpty());
    }
}

TEST_F(WithSipp, ItsCancelEndsARingingCall) {
    const auto call = BeCalled(Inviting().Expect("180").Cancel().Expect("200").Expect("487").AckFailure());
    call->Agent()->ChangeEarlyStatusUAS(180, nullptr, nullptr);
    EXPECT_TRUE(call->WaitFor("Disconnected 487 Request Terminated"));
}

TEST_F(WithSipp, WeRedirectIt) {
    const auto call = BeCalled(Inviting().Expect("302", {"Contact: <sip:carol@example.com;user=phone>"}).AckFailure());
    EXPECT_EQ(call->Agent()->RedirectUsing302(Bstr("sip:carol@example.com;user=phone")), S_OK);
    EXPECT_EQ(call->Next(), "Disconnected 302 Moved Temporarily");
}

TEST_F(WithSipp, ItRedirectsUs) {
    const auto call =
        Call(SippScenario().Expect("INVITE").Respond("302 Moved", {{"Contact: <sip:c@d>"}}).Expect("ACK"));
    EXPECT_TRUE(call->WaitFor("Disconnected 302 Moved"));
}

TEST_F(WithSipp, WeAcknowledgeItsReliableResponseAndFollowItsRouteSet) {
    const std::string route = "Record-Route: <sip:10.9.9.9;lr>, <sip:127.0.0.3:5062;lr>";
    const std::string contact = "Contact: <sip:phone@127.0.0.8>";
    const std::string routed = "sip:phone@127.0.0.8 SIP.*Route: <sip:127.0.0.3:5062;lr>..Route: <sip:10.9.9.9;lr>";
    const auto call = Call(SippScenario()
                               .Expect("INVITE", {"Supported: 100rel"})
                               .Respond("183 Progress", {{route, contact, "Require: 100rel", "RSeq: 77"}, Sdp(5000)})
                               .Expect("PRACK", {"RAck: 77 [0-9]+ INVITE", routed})
                               .Respond("200 OK")
                               .RespondToInvite("200 OK", {{route, contact}})
                               .Expect("ACK", {routed})
                               .Expect("BYE", {routed})
                               .Respond("200 OK"));
    EXPECT_EQ(call->Next(), "Early 183 Progress");
    EXPECT_EQ(call->Next(), "answer 200 5000");
    ASSERT_TRUE(call->WaitFor("Confirmed"));
    call->Leave();
}

TEST_F(WithSipp, ItAcknowledgesOurReliableResponse) {
    const auto call = BeCalled(Inviting({{"Require: 100rel"}, Sdp(5000)})
                                   .Expect("183", {"Require: 100rel", "RSeq: ([0-9]+)"})
                                   .Send("PRACK", {{"RAck: [$group] 1 INVITE"}})
                                   .Expect("200", {"2 PRACK"})
                                   .Expect("200", {"1 INVITE"})
                                   .Ack());
    call->SendAnswer(Sdp(4000), 183);
    call->SendAnswer(Sdp(4000), 200);
    EXPECT_TRUE(call->WaitFor("Confirmed"));
}

TEST_F(WithSipp, ItsReinviteIsAnsweredLateAndGlareIsResolved) {
    const auto call = Answer(Connected()
                                 .Send("INVITE", {{}, Sdp(5002)})
                                 .Expect("100")
                                 .Expect("200", {"m=audio 4002"})
                                 .Ack()
                                 .Expect("INVITE", {"m=audio 4004"})
                                 .Send("INVITE", {{}, Sdp(5004)})
                                 .Expect("491")
                                 .AckFailure()
                                 .RespondToInvite("491 Request Pending")
                                 .Expect("ACK")
                                 .Expect("INVITE", {"m=audio 4004"})
                                 .Respond("200 OK", {{}, Sdp(5006)})
                                 .Expect("ACK"));
    EXPECT_EQ(call->Next(), "offer 5002");
    call->SendAnswer(Sdp(4002));
    call->SendOffer(Sdp(4004));
    EXPECT_EQ(call->Next(), "answer 491 Request Pending");
    call->SendOffer(Sdp(4004));
    EXPECT_EQ(call->Next(), "answer 200 5006");
}

TEST_F(WithSipp, InfoAndUpdateGoBothWays) {
    const auto call = Answer(Connected()
                                 .Send("INFO", {{"Content-Type: application/dtmf-relay"}, "Signal=5\r\n"})
                                 .Expect("200")
                                 .Send("UPDATE")
                                 .Expect("200")
                                 .Expect("INFO", {"Content-Type: application/dtmf-relay", "Signal=#..Duration=160"})
                                 .Respond("200 OK")
                                 .Expect("UPDATE", {"Content-Length: 0"})
                                 .Respond("200 OK")
                                 .Send("BYE")
                                 .Expect("200"));
    EXPECT_EQ(call->Next(), "info Signal=5\r\n");
    EXPECT_EQ(call->Next(), "update");
    call->Agent()->SendInfo(Bstr("Signal=#\r\nDuration=160\r\n"));
    ASSERT_TRUE(host.log->WaitFor("incoming successfully sent DTMF with INFO: status = 200"));
    call->Agent()->SendUpdateRequest();
    EXPECT_EQ(call->Next(), "updated 200 OK");
    EXPECT_EQ(call->Next(), "Disconnected 200 OK");
}

TEST_F(WithSipp, ItTransfersUs) {
    PrepareIncoming([](TestCall& call) {
        call.onRefer = [](IReferee* referee) {
            referee->AnswerReferTransaction(202, nullptr);
            return referee->Notify(SubscriptionState::Terminated, 200, nullptr);
        };
    });
    const auto call =
        Answer(Connected()
                   .Send("REFER", {{"Refer-To: <sip:carol@example.com>", "Referred-By: <sip:bob@example.com>"}})
                   .Expect("202")
                   .Expect("NOTIFY", {"Event: refer", "Subscription-State: active;expires=[0-9]+",
                                      "Content-Type: message/sipfrag;version=2.0", "SIP/2.0 100 Trying"})
                   .Respond("200 OK")
                   .Expect("NOTIFY", {"Subscription-State: terminated", "SIP/2.0 200 OK"})
                   .Respond("200 OK"));
    EXPECT_EQ(call->Next(), "refer <sip:carol@example.com> by <sip:bob@example.com>");
}

TEST_F(WithSipp, WeTransferIt) {
    const auto progress = [](const std::string& state, const std::string& status) {
        return SipContent{{"Event: refer", "Subscription-State: " + state, "Content-Type: message/sipfrag"},
                          "SIP/2.0 " + status + "\r\n"};
    };
    const auto call =
        Answer(Connected()
                   .Expect("REFER", {"Refer-To: sip:carol@example.com", "Referred-By: <sip:me@example.com>"})
                   .Respond("202 Accepted")
                   .Send("NOTIFY", progress("active;expires=60", "100 Trying"))
                   .Expect("200")
                   .Send("NOTIFY", progress("terminated;reason=noresource", "200 OK"))
                   .Expect("200"));
    call->Agent()->SendRefer(Bstr("sip:carol@example.com"), Bstr("<sip:me@example.com>"), call.Get());
    EXPECT_EQ(call->Next(), "notify 4 100 Trying");
    EXPECT_EQ(call->Next(), "notify 5 200 OK");
}

}  // namespace
}  // namespace zelmo::test
