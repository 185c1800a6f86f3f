// Which of the host's addresses each SIP packet leaves from, on a host that has two.
#include "tests/gateway/registration/ServerFixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using namespace std::chrono_literals;

/// The address and port of the top Via, as "127.0.0.2:5060".
std::string SentBy(const SipText& request) {
    const std::string via = request.Header("Via");
    const size_t start = via.find(' ') + 1;
    return via.substr(start, via.find(';') - start);
}

struct Ignored : Implements<IRegisterClientEventHandler> {
    HRESULT OnRegistrationStatus(long, BSTR) override { return S_OK; }
};

/// The loopback has 127.0.0.2 and 127.0.0.9 besides 127.0.0.1, which the kernel would choose for every packet.
class SourceAddress : public ServerFixture {
protected:
    void SetUp() override {
        RunCommand({"ip", "addr", "replace", "127.0.0.9/8", "dev", "lo"});
        ServerFixture::SetUp();
    }
};

TEST_F(SourceAddress, EachAnswerLeavesFromTheAddressThatItsRequestCameTo) {
    // Each client on a port of its own, so that its Call-IDs and branches are its own too.
    for (const auto& [address, port] : {std::pair{"127.0.0.2", 5062}, {"127.0.0.9", 5063}}) {
        SCOPED_TRACE(address);
        SipPeer client("127.0.0.3", port, {.host = address});
        client.Connect();
        client.Request("OPTIONS");
        client.Expect("200");
        client.Request("REGISTER", {{"Expires: 60"}});
        client.Expect("200");

        client.Request("INVITE", {{}, Sdp(5000)});
        const auto call = host.NextIncoming();
        ASSERT_TRUE(call->WaitFor("offer"));
        call->SendAnswer(Sdp(4000));
        client.Ack(client.Expect("200"));
        ASSERT_TRUE(call->WaitFor("Confirmed"));
        client.Request("BYE");
        client.Expect("200");
        EXPECT_TRUE(call->WaitFor("Disconnected"));
    }
}

// sipsak connects its socket to the address that it asks, and so hears an answer from that address alone.
TEST_F(SourceAddress, SipsakHearsTheAnswerToItsOptionsAtEitherAddress) {
    for (const std::string address : {"127.0.0.2", "127.0.0.9"}) {
        SCOPED_TRACE(address);
        Process sipsak({"sipsak", "-v", "-s", "sip:probe@" + address + ":5060"});
        EXPECT_EQ(sipsak.Wait(20s), 0) << sipsak.Output();
        EXPECT_THAT(sipsak.Output(), HasSubstr("SIP/2.0 200 OK"));
    }
}

TEST_F(SourceAddress, EachRequestLeavesFromTheAddressInItsVia) {
    std::vector<SipText> requests;
    const auto expect = [&](const std::string& method) { return requests.emplace_back(peer.Expect(method)); };

    // A call that is cancelled: the INVITE and its repeat, the CANCEL and the ACK of the failure.
    const auto cancelled = host.Place({.target = peer.Uri()});
    const SipText first = expect("INVITE");
    SkipSipTime(stack::sip::kT1);
    EXPECT_EQ(peer.CopiesOf(first), 2);
    peer.Respond(first, "180 Ringing");
    ASSERT_TRUE(cancelled->WaitFor("Early"));
    Require(cancelled->Agent()->EndSession(487, nullptr, nullptr), "EndSession");
    peer.Respond(expect("CANCEL"), "200 OK");
    peer.Respond(first, "487 Request Terminated");
    expect("ACK");

    // A call with a session timer, which the gateway refreshes, a new offer of the host's and a transfer.
    const auto call = host.Place({.target = peer.Uri()});
    const std::vector<std::string> timer = {"Session-Expires: 90;refresher=uac", "Require: timer",
                                            "Allow: INVITE, ACK, BYE, UPDATE"};
    peer.Respond(expect("INVITE"), "200 OK", {timer, Sdp(5000)});
    expect("ACK");
    ASSERT_TRUE(call->WaitFor("Confirmed"));
    SkipSipTime(45s);
    peer.Respond(expect("UPDATE"), "200 OK", {{timer.front()}});
    Require(call->SendOffer(Sdp(4002)), "SendOffer");
    peer.Respond(expect("INVITE"), "200 OK", {timer, Sdp(5000)});
    expect("ACK");
    Require(call->Agent()->SendRefer(Bstr("<sip:carol@example.com>"), nullptr, call.Get()), "SendRefer");
    peer.Respond(expect("REFER"), "202 Accepted");
    Require(call->Agent()->SendByeRequest(), "SendByeRequest");
    peer.Respond(expect("BYE"), "200 OK");

    // A registration and its refresh.
    const auto results = MakeCom<Ignored>();
    ComPtr<IRegisterClient> registration;
    Require(host->BeginRegisterUAC(results.Get(), nullptr, Bstr("sip:127.0.0.4:5062"), Bstr("127.0.0.4"),
                                   Bstr("sip:alice@example.org"), 60, 0, Bstr("secret"), Bstr("alice"), Bstr(),
                                   Bstr("line 1"), registration.Put()),
            "BeginRegisterUAC");
    peer.Respond(expect("REGISTER"), "200 OK", {{"Expires: 60"}});
    peer.ExpectNothing();
    SkipSipTime(60s);
    peer.Respond(expect("REGISTER"), "200 OK", {{"Expires: 0"}});

    for (const SipText& request : requests)
        EXPECT_EQ(request.source, SentBy(request)) << request.StartLine();
    EXPECT_THAT(peer.Sources(), ElementsAre("127.0.0.2:5060"));
}

}  // namespace
}  // namespace zelmo::test
