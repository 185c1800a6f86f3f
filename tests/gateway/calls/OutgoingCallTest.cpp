#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {
namespace {

using OutgoingCall = CallFixture;

TEST_F(OutgoingCall, ReportsEachStateWithItsResponseAndLetsGoAtTheEnd) {
    std::vector<std::string> details;
    const auto call = host.NewCall();
    call->onState = [&](CallState, BSTR contact, IMessageHeaders* headers) {
        details.push_back(WideToAnsi(contact) + (headers ? " | " + LinesOf(headers).at(0) : ""));
    };
    ASSERT_EQ(call->Place(host, {.localUser = "alice", .headers = HeadersOf({{"X-Case", "42"}})}), S_OK);
    const SipText invite = peer.Expect("INVITE sip:peer@127.0.0.3:5062 ");
    EXPECT_THAT(invite.Header("Via"), StartsWith("SIP/2.0/UDP 127.0.0.2:5060;"));
    EXPECT_THAT(invite.Header("From"), StartsWith("<sip:alice@127.0.0.2:5060>;tag="));
    EXPECT_EQ(invite.Header("Contact"), "<sip:alice@127.0.0.2:5060>");
    EXPECT_THAT(invite.Header("Allow"), AllOf(HasSubstr("INFO"), HasSubstr("PRACK"), HasSubstr("REFER")));
    EXPECT_EQ(invite.Header("Supported"), "100rel, timer");
    EXPECT_EQ(invite.Header("X-Case"), "42");
    EXPECT_EQ(invite.Body(), Sdp(4000));

    peer.Respond(invite, "180 Klingelt", {{"X-Step: ringing"}});
    peer.Respond(invite, "200 Angenommen",
                 {{"X-Step: answered", "Contact: Bob <sip:bob@127.0.0.3:5062;ob>;q=1"}, Sdp(5000)});
    peer.Expect("ACK sip:bob@");
    peer.Request("BYE");
    peer.Expect("200");
    peer.ExpectNothing();
    EXPECT_THAT(call->Events(), ElementsAre("Early 180 Klingelt", "Connecting 200 Angenommen", "answer 200 5000",
                                            "Confirmed 200 Angenommen", "Disconnected 200 OK"));
    host.Stop();
    EXPECT_THAT(details,
                ElementsAre("sip:peer@127.0.0.3:5062 | X-Step: ringing", "sip:bob@127.0.0.3:5062;ob | X-Step: answered",
                            "sip:bob@127.0.0.3:5062;ob", "sip:bob@127.0.0.3:5062;ob"));
    EXPECT_EQ(ReferenceCount(*static_cast<ISIPUAManager*>(call.Get())), 2);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(OutgoingCall, AChallengeWithoutAPasswordEndsTheCall) {
    const auto call = host.Place({.localUri = "Alice <sip:alice@example.com>", .user = "alice"});
    const SipText invite = peer.Expect("INVITE");
    EXPECT_THAT(invite.Header("From"), StartsWith("Alice <sip:alice@example.com>;tag="));
    EXPECT_EQ(invite.Header("Contact"), "<sip:127.0.0.2:5060>");
    peer.Respond(invite, "401 Who", {{R"(WWW-Authenticate: Digest realm="r", nonce="n")"}});
    peer.Expect("ACK");
    EXPECT_EQ(call->Next(), "Disconnected 401 Who");

    const auto agent = call->Agent();
    for (const HRESULT result :
         {agent->SendInfo(Bstr("x")), agent->SendUpdateRequest(), agent->SendByeRequest(),
          agent->SendRefer(Bstr("sip:c@d"), nullptr, call.Get()), call->SendOffer(Sdp(4002)),
          agent->ChangeEarlyStatusUAS(180, nullptr, nullptr), agent->EndSession(200, nullptr, nullptr)})
        EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(host.log->Count("Assertion failed: inv != 0"), 7);
}

TEST_F(OutgoingCall, RefusesBadArgumentsBeforeItSendsOrKeepsAnything) {
    const std::pair<Dial, const char*> cases[] = {
        {{.hasOfferer = false}, "Assertion failed: offerer != 0"},
        {{.offer = DescriptionOf("nonsense")}, "(code = 2200"},
        {{.target = "not a URI"}, "unable to create UAC dialog"},
        {{.target = "sip:peer@nowhere.invalid"}, "cannot send INVITE request"},
        {{.target = "sips:peer@127.0.0.3:5062"}, "cannot send INVITE request"},
        {{.target = "sip:" + std::string(250, 'a') + "@127.0.0.3:5062"}, "longer than 255"},
        {{.localUser = std::string(250, 'a')}, "longer than 255"},
        {{.target = "sip:peer@127.0.0.3\r\nX: y"}, "line break"},
        {{.localUri = "\"a\nX: y\" <sip:a@b>"}, "line break"},
        {{.user = "a\r\nX: y", .password = "p"}, "line break"},
        {{.headers = HeadersOf({{"X", "1\r\nY: 2"}})}, "cannot create UAC invite session"},
    };
    for (const auto& [dial, error] : cases) {
        const auto call = MakeCom<TestCall>();
        EXPECT_EQ(call->Place(host, dial), E_FAIL) << error;
        EXPECT_TRUE(LoggedError(error)) << error;
        EXPECT_EQ(ReferenceCount(*static_cast<ISIPUAManager*>(call.Get())), 1) << error;
    }
    peer.ExpectNothing();
    host.Stop();
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1);
}

TEST_F(OutgoingCall, NothingIsReportedAfterEndSession) {
    const auto call = Connect();
    ASSERT_EQ(call->Agent()->EndSession(200, nullptr, HeadersOf({{"Reason", "Q.850;cause=16"}}).Get()), S_OK);
    const SipText bye = peer.Expect("BYE");
    EXPECT_EQ(bye.Header("Reason"), "Q.850;cause=16");
    peer.Respond(bye, "200 OK");
    peer.ExpectNothing();
    EXPECT_THAT(call->Events(), IsEmpty());
}

TEST_F(OutgoingCall, AReleasedAgentLeavesItsCallUp) {
    const auto call = Connect();
    call->ReleaseAgent();
    peer.ExpectNothing();
    peer.Request("INVITE", {{}, Sdp(5002)});
    peer.Ack(peer.Expect("488"));
    peer.Request("BYE");
    peer.Expect("200");
    EXPECT_THAT(call->Events(), IsEmpty());
}

TEST_F(OutgoingCall, TheHostMayReleaseOrHandOverTheAgentInsideAnEvent) {
    const auto first = host.NewCall();
    const auto second = host.NewCall();
    first->onAnswer = [&](ISessionDescription*) { first->Agent()->Change(second.Get(), second.Get()); };
    second->onState = [&](CallState, BSTR, IMessageHeaders*) { first->ReleaseAgent(); };
    ASSERT_EQ(first->Place(host), S_OK);
    peer.Respond(peer.Expect("INVITE"), "200 OK", {{}, Sdp(5000)});
    EXPECT_EQ(second->Next(), "Confirmed 200 OK");
    EXPECT_TRUE(host.log->WaitFor(">> SIPUserAgent::~SIPUserAgent(outgoing)"));
}

TEST_F(OutgoingCall, AnAgentThatOutlivesTheGatewayFailsCleanly) {
    const auto call = Connect();
    host.Stop();
    host.Start();
    EXPECT_EQ(call->Agent()->SendByeRequest(), E_FAIL);
    EXPECT_EQ(call->SendOffer(Sdp(4002)), E_FAIL);
    call->Leave();
    peer.ExpectNothing();
}

}  // namespace
}  // namespace zelmo::test
