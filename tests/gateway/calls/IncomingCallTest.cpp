#include <random>

#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {
namespace {

using namespace std::string_literals;

/// The items of a header such as Allow.
std::vector<std::string> ItemsOf(const std::string& value) {
    std::vector<std::string> items;
    for (size_t start = 0; start < value.size();) {
        const size_t end = std::min(value.find(',', start), value.size());
        const size_t first = value.find_first_not_of(' ', start);
        items.push_back(value.substr(first, value.find_last_not_of(' ', end - 1) + 1 - first));
        start = end + 1;
    }
    return items;
}

/// Each test starts the gateway, once it has said how the host takes a call.
class IncomingCalls : public CallFixture {
    void SetUp() override {}
};

TEST_F(IncomingCalls, ArePresentedAndAnsweredEarlyThenFinally) {
    std::vector<std::string> seen;
    host.onIncoming = [&](TestCall&, const IncomingCall& call) {
        seen = {call.from, call.to, call.contact, call.authenticatedUser, LinesOf(call.headers).at(0)};
        return call.agent->ChangeEarlyStatusUAS(183, nullptr, HeadersOf({{"X-Early", "yes"}}).Get());
    };
    host.Start();
    peer.Request("INVITE", {{"Diversion: <sip:old@example.com>", "Record-Route: <sip:127.0.0.3:5062;lr>"}, Sdp(5000)});
    peer.Expect("100");
    EXPECT_EQ(peer.Expect("183 Session Progress").Header("X-Early"), "yes");
    const auto call = host.NextIncoming();
    EXPECT_THAT(seen, ElementsAre("<sip:peer@127.0.0.3:5062>", "<sip:gateway@127.0.0.2:5060>",
                                  "sip:peer@127.0.0.3:5062", "unauthorized", "Diversion: <sip:old@example.com>"));
    EXPECT_EQ(call->Next(), "offer 5000");
    EXPECT_EQ(call->Next(), "Early 183 Session Progress");
    EXPECT_EQ(host.log->Count("has no name"), 0U);

    ASSERT_EQ(call->SendAnswer(Sdp(4000), 0), S_OK);
    EXPECT_EQ(peer.Expect("183").Body(), Sdp(4000));
    ASSERT_EQ(call->Agent()->ChangeEarlyStatusUAS(200, Bstr("Fine"), nullptr), S_OK);
    const SipText ok = peer.Expect("200 Fine");
    EXPECT_EQ(ok.Body(), Sdp(4000));
    EXPECT_EQ(ok.Header("Contact"), "<sip:127.0.0.2:5060>");
    EXPECT_EQ(ok.Header("Record-Route"), "<sip:127.0.0.3:5062;lr>");
    peer.Ack(ok);
    ASSERT_TRUE(call->WaitFor("Confirmed"));

    EXPECT_EQ(call->Agent()->ChangeEarlyStatusUAS(180, nullptr, nullptr), S_OK);
    EXPECT_EQ(call->SendAnswer(Sdp(4002)), S_OK);
    EXPECT_EQ(call->Agent()->RedirectUsing302(Bstr("sip:carol@example.com")), E_FAIL);
    EXPECT_TRUE(LoggedError("inv->state == PJSIP_INV_STATE_EARLY"));
    peer.ExpectNothing();
}

TEST_F(IncomingCalls, EndSessionRejectsAndNeverAnswers) {
    host.Start();
    for (const auto& [code, response] : {std::pair{486, "486 Busy Here"}, {200, "603"}, {180, "603"}}) {
        ASSERT_EQ(BeCalled()->Agent()->EndSession(code, nullptr, nullptr), S_OK);
        peer.Ack(peer.Expect(response));
    }
}

TEST_F(IncomingCalls, ACallThatIsEndedInsideTheCallbackGetsNoOffer) {
    host.onIncoming = [](TestCall&, const IncomingCall& call) { return call.agent->EndSession(486, nullptr, nullptr); };
    host.Start();
    peer.Request("INVITE", {{}, Sdp(5000)});
    peer.Ack(peer.Expect("486"));
    peer.ExpectNothing();
    EXPECT_THAT(host.NextIncoming()->Events(), IsEmpty());
}

TEST_F(IncomingCalls, OneWithoutANameOrAnOfferReportsNothing) {
    host.onIncoming = [](TestCall&, const IncomingCall& call) {
        SysFreeString(std::exchange(*call.name, nullptr));
        return call.agent->ChangeEarlyStatusUAS(180, nullptr, nullptr);
    };
    host.Start();
    const SipText invite = peer.Request("INVITE");
    peer.Expect("180");
    peer.Cancel(invite);
    peer.Expect("200");
    peer.Expect("487");
    peer.ExpectNothing();
    const auto call = host.NextIncoming();
    EXPECT_THAT(call->Events(), IsEmpty());
    EXPECT_EQ(ReferenceCount(*static_cast<ISIPUAManager*>(call.Get())), 2);
    EXPECT_EQ(host.log->Count("has no name, so its manager hears of none of its states"), 1U);
}

TEST_F(IncomingCalls, AnInviteThatNoAgentCanAnswerIsRefused) {
    std::atomic<HRESULT> result = S_OK;
    std::atomic<bool> keep = false;
    host.onIncoming = [&](TestCall& call, const IncomingCall&) {
        if (!keep)
            call.ReleaseAgent();
        return result.load();
    };
    host.Start();
    const auto invite = [&] {
        peer.NewCall();
        peer.Request("INVITE", {{}, Sdp(5000)});
        return host.NextIncoming();
    };
    for (const HRESULT given : {S_OK, E_FAIL}) {
        result = given;
        const auto call = invite();
        peer.Ack(peer.Expect("500"));
        peer.ExpectNothing();
        EXPECT_EQ(ReferenceCount(*static_cast<ISIPUAManager*>(call.Get())), 2);
    }

    // A host that fails but keeps the agent can still end the call itself.
    keep = true;
    result = S_FALSE;
    const auto call = invite();
    peer.ExpectNothing();
    EXPECT_TRUE(LoggedError("mgc->OnCreatedSession_UAS() failed: HRESULT = 0x1"));
    call->ReleaseAgent();
    peer.Expect("500");
}

TEST_F(IncomingCalls, TheThirteenthCallIsRefusedUntilAnAgentIsReleased) {
    host.Start();
    ComPtr<TestCall> last;
    for (int i = 0; i < 12; ++i)
        last = BeCalled();
    peer.NewCall();
    peer.Request("INVITE", {{}, Sdp(5000)});
    peer.Ack(peer.Expect("503"));
    peer.ExpectNothing();
    EXPECT_TRUE(LoggedError("max number of calls"));
    EXPECT_EQ(host.NewCall()->Place(host), E_FAIL);
    EXPECT_TRUE(LoggedError("max number of calls"));

    last->Leave();
    peer.Ack(peer.Expect("603"));
    BeCalled();
}

/// A host that refuses the first offer refuses the call, and lets go of it when it hears of the end.
TEST_F(IncomingCalls, AFirstOfferThatTheHostRefusesEndsTheCallWith488AndFreesItsPlace) {
    std::atomic<bool> refuses = true;
    host.onIncoming = [&](TestCall& call, const IncomingCall&) {
        if (refuses)
            call.onOffer = [](ISessionDescription*, ISDPOfferer*) { return E_FAIL; };
        call.onState = [&call](CallState state, BSTR, IMessageHeaders*) {
            if (state == CallState::Disconnected)
                call.ReleaseAgent();
        };
        return S_OK;
    };
    host.Start();
    for (int i = 0; i < 13; ++i) {
        peer.NewCall();
        peer.Request("INVITE", {{}, Sdp(5000)});
        const SipText refusal = peer.Expect("488 Not Acceptable Here");
        EXPECT_EQ(refusal.Header("Contact") + refusal.Body(), "");
        peer.Ack(refusal);
        const auto call = host.NextIncoming();
        EXPECT_EQ(call->Next(), "offer 5000");
        EXPECT_EQ(call->Next(), "Disconnected 488 Not Acceptable Here");
        EXPECT_TRUE(LoggedError("exception in SIPUserAgent::ProcessInviteRequest hr failed: HRESULT = 0x80004005"));
    }
    peer.ExpectNothing();
    refuses = false;
    const auto call = BeCalled();
    ASSERT_EQ(call->SendAnswer(Sdp(4000)), S_OK);
    peer.Ack(peer.Expect("200"));
    EXPECT_TRUE(call->WaitFor("Confirmed"));
}

TEST_F(IncomingCalls, RequestsThatStartNoCallAreRefused) {
    host.Start();
    for (const char* method : {"REGISTER", "BYE", "MESSAGE", "FROBNICATE"}) {
        peer.Request(method);
        peer.Expect("501");
    }
    peer.Request("ACK");
    peer.ExpectNothing();
    for (const auto& [contact, error] :
         {std::pair{"Contact: <sips:a@127.0.0.3:5062>", "invalid remote contact URI scheme"},
          {"Contact: <tel:123>", "invalid remote contact URI scheme"},
          {"Contact:", "'Contact' header not found\r\nfile: .\\SIP-UA"}}) {
        peer.Request("INVITE", {{contact}});
        peer.Expect("500");
        EXPECT_TRUE(LoggedError(error));
    }
    peer.Request("INVITE", {{"Require: unheard-of"}});
    peer.Expect("420");
    EXPECT_EQ(host.log->Count("(verification failed)"), 1);
}

/// RFC 3261 section 11.2: a probe learns what an INVITE would get, and the gateway's methods and extensions.
TEST_F(IncomingCalls, OptionsAreAnsweredAsAnInviteWouldBe) {
    // Authorisation would refuse an INVITE without credentials, but leaves a probe alone.
    host.settings->Set(Setting::Authorization, 1);
    host.Start();
    const auto probe = [&](const char* status) {
        peer.NewCall();
        peer.Request("OPTIONS", {{"Accept: application/sdp"}});
        return peer.Expect(status);
    };
    const SipText ok = probe("200 OK");
    EXPECT_THAT(ItemsOf(ok.Header("Allow")),
                testing::UnorderedElementsAre("INVITE", "ACK", "BYE", "CANCEL", "OPTIONS", "INFO", "UPDATE", "PRACK",
                                              "REFER", "SUBSCRIBE", "NOTIFY"));
    EXPECT_EQ(ok.Header("Accept"), "application/sdp");
    EXPECT_THAT(ItemsOf(ok.Header("Supported")), testing::UnorderedElementsAre("100rel", "timer"));
    EXPECT_EQ(ok.Header("Content-Type") + ok.Body(), "");
    EXPECT_THAT(ok.Header("To"), HasSubstr(";tag="));
    EXPECT_EQ(host.log->Count("OnCreatedSession_UAS"), 0);

    std::vector<ComPtr<TestCall>> calls;
    host.settings->Set(Setting::Authorization, 0);
    for (int i = 0; i < 12; ++i)
        calls.push_back(BeCalled());
    EXPECT_EQ(host.log->Count("OnCreatedSession_UAS"), 12);
    EXPECT_EQ(probe("503 Service Unavailable").Header("Allow"), "");
    calls.back()->Leave();
    peer.Ack(peer.Expect("603"));
    probe("200");
}

TEST_F(IncomingCalls, TextsThatWouldAddHeadersChangeNothing) {
    host.Start();
    const auto call = BeCalled();
    const auto agent = call->Agent();
    const Bstr broken("sip:a@b\r\nX: y");
    const Bstr tooLong(std::string(1024, 'a'));
    const auto badName = HeadersOf({{"X\r\nY", "1"}});
    const auto badValue = HeadersOf({{"X", "1\nY: 2"}});
    for (const HRESULT result :
         {agent->ChangeEarlyStatusUAS(183, broken, nullptr), agent->ChangeEarlyStatusUAS(183, nullptr, badName.Get()),
          agent->EndSession(486, broken, nullptr), agent->EndSession(486, nullptr, badValue.Get()),
          agent->EndSession(486, tooLong, nullptr), agent->RedirectUsing302(broken),
          agent->RedirectUsing302(Bstr("no URI")), agent->SendRefer(broken, nullptr, call.Get()),
          agent->SendRefer(Bstr("sip:a@b"), broken, call.Get()), agent->SendInfo(tooLong), agent->SetName(tooLong),
          call->SendAnswer(Sdp(4000), 200, "OK\rX: y")})
        EXPECT_EQ(result, E_FAIL);
    peer.ExpectNothing();
    ASSERT_EQ(agent->ChangeEarlyStatusUAS(180, nullptr, nullptr), S_OK);
    EXPECT_EQ(call->Next(), "Early 180 Ringing");
}

TEST_F(IncomingCalls, ANullArgumentIsRefusedByItsName) {
    host.Start();
    const auto call = BeCalled();
    const auto agent = call->Agent();
    for (const auto& [method, name] : {std::pair{&ISIPUserAgent::RedirectUsing302, "'contact'"},
                                       {&ISIPUserAgent::SendInfo, "'body'"},
                                       {&ISIPUserAgent::SetName, "'name'"}}) {
        EXPECT_EQ((*agent.*method)(nullptr), E_FAIL);
        EXPECT_TRUE(LoggedError(name));
    }

    // A Change that is refused keeps the host's objects as they were.
    EXPECT_EQ(agent->Change(nullptr, call.Get()), E_FAIL);
    EXPECT_TRUE(LoggedError("'localSdpAgent'"));
    EXPECT_EQ(agent->Change(call.Get(), nullptr), E_FAIL);
    EXPECT_TRUE(LoggedError("'manager'"));
    ASSERT_EQ(agent->ChangeEarlyStatusUAS(180, nullptr, nullptr), S_OK);
    EXPECT_EQ(call->Next(), "Early 180 Ringing");
}

TEST_F(IncomingCalls, DamagedPacketsLeaveNothingBehind) {
    host.onIncoming = [](TestCall& call, const IncomingCall&) {
        call.ReleaseAgent();
        return S_OK;
    };
    host.log->keptLevel = LogLevel::Error;
    host.Start();
    SipPeer attacker("127.0.0.4");
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        attacker.NewCall();
        std::string packet =
            attacker.Compose("INVITE", {{"Record-Route: \"a\" <sip:b;lr>", "Require: 100rel"}, Sdp(5000)}).text;
        if (i % 4 == 0)
            packet.replace(0, packet.find('\r'), "SIP/2.0 200 Stray");
        for (int damage = 0; damage <= i % 3; ++damage) {
            const std::string alphabet = "\0\r\n\t <>\"\\;:@,=%[]?9\xff"s;
            packet.replace(random() % packet.size(), random() % 4, i % 100 == 0 ? 20000 : 1,
                           alphabet[random() % alphabet.size()]);
        }
        attacker.Send(packet);
        if (i % 20 == 0)
            peer.ExpectNothing();
    }
    peer.ExpectNothing();
    SkipSipTime(33s);
    const auto endpoint = Services().sipEndpoint.Require();
    EXPECT_TRUE(WaitUntil([&] { return endpoint->Loop().TimerCount() == 0; }));
    EXPECT_EQ(host.log->Count("unknown exception"), 0);
}

}  // namespace
}  // namespace zelmo::test
