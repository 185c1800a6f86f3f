#include "tests/gateway/calls/CallFixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

class PublicAddress : public CallFixture {
protected:
    void SetUp() override {}

    /// Places a call with an RTP term's offer. The Via is always the local interface's, for the way back.
    void ExpectAnnounced(const std::string& address) {
        ComPtr<ILocalRTPTerm> term;
        Require(
            host->BeginCreateLocalRTPTermOnLocalSDPOffer(Bstr("term"), host.settings.Get(), nullptr, Bstr("127.0.0.3"),
                                                         PayloadType::None, PayloadType::None, term.Put()),
            "BeginCreateLocalRTPTermOnLocalSDPOffer");
        ComPtr<ISessionDescription> offer;
        Require(term->GetMediaSessionDescription(offer.Put()), "GetMediaSessionDescription");
        host.Place({.offer = offer});

        const SipText invite = peer.Expect("INVITE");
        EXPECT_EQ(invite.Header("Contact"), "<sip:" + address + ":5060>");
        EXPECT_THAT(invite.Body(), HasSubstr("c=IN IP4 " + address + "\r\n"));
        EXPECT_THAT(invite.Header("Via"), StartsWith("SIP/2.0/UDP 127.0.0.2:5060;"));
    }
};

TEST_F(PublicAddress, IsTheSettingElseWhatCoturnSawElseTheLocalInterface) {
    // As good as a NAT: whatever goes to the STUN server seems to come from 127.0.0.9.
    RunCommand({"ip", "route", "add", "local", "127.0.0.4", "dev", "lo", "src", "127.0.0.9", "table", "local"});
    const TemporaryFolder folder;
    const Process coturn({"turnserver", "-n", "--stun-only", "--listening-ip=127.0.0.4", "--listening-port=4000",
                          "--no-cli", "--no-tcp", "--no-tls", "--no-dtls", "--log-file=stdout",
                          "--pidfile=" + folder / "pid", "--db=" + folder / "db"});
    ASSERT_TRUE(WaitUntilUdpPortIsOpen("127.0.0.4", 4000)) << coturn.Output();
    host.settings->Set(Setting::StunServer, "127.0.0.4");
    host.settings->Set(Setting::StunPort, 4000);
    host.Start();
    EXPECT_EQ(host.log->Count("STUN server returned mapped address '127.0.0.9'"), 1);
    ExpectAnnounced("127.0.0.9");

    host.settings->Set(Setting::PublicAddress, "192.0.2.1");
    ExpectAnnounced("192.0.2.1");

    host.Stop();
    host.settings->Set(Setting::PublicAddress, "");
    host.settings->Forget(Setting::StunServer);
    host.Start();
    EXPECT_EQ(host.log->Count("do not use STUN server: no setting found"), 1);
    ExpectAnnounced("127.0.0.2");
}

TEST_F(PublicAddress, ViaAndContactNameTheInterfaceThatFacesThePeer) {
    RunCommand({"sh", "-c",
                "ip link add one type veth peer name two && ip addr add 10.1.0.1/24 dev one && "
                "ip link set one up && ip link set two up"});
    host.Start();
    peer.Request("INVITE", {{"Contact: <sip:phone@10.1.0.7>"}, Sdp(5000)});
    const auto incoming = host.NextIncoming();
    EXPECT_TRUE(incoming->WaitFor("offer"));
    incoming->SendAnswer(Sdp(4000));
    const SipText ok = peer.Expect("200");
    EXPECT_EQ(ok.Header("Contact"), "<sip:10.1.0.1:5060>");
    peer.Ack(ok);
    EXPECT_TRUE(incoming->WaitFor("Confirmed"));

    // Nobody listens on that link, so the BYE is read from the trace.
    incoming->Agent()->SendByeRequest();
    const SipText bye{host.log->SipTraces().back().text};
    EXPECT_EQ(bye.StartLine(), "BYE sip:phone@10.1.0.7 SIP/2.0");
    EXPECT_THAT(bye.Header("Via"), StartsWith("SIP/2.0/UDP 10.1.0.1:5060;"));

    ExpectAnnounced("127.0.0.2");
    RunCommand({"ip", "link", "del", "one"});
}

TEST_F(PublicAddress, AFailingQueryIsOnlyLoggedButAFailingSettingStopsTheStart) {
    host.settings->Break(Setting::StunServer);
    EXPECT_THROW(host.Start(), std::runtime_error);
    EXPECT_TRUE(LoggedError("settings->GetStringSettingsValue(name, &r) failed: HRESULT = 0x80004005"));

    host.settings->Set(Setting::StunServer, "stun.invalid");
    host.Start();
    EXPECT_TRUE(LoggedError("pjstun_get_mapped_addr() failed"));
    ExpectAnnounced("127.0.0.2");
}

TEST_F(PublicAddress, OneThatCannotStandInAContactFailsTheCall) {
    host.Start();
    for (const std::string& address : {std::string(100, 'a'), std::string("192.0.2.1>\r\nEvil: <sip:x")}) {
        host.settings->Set(Setting::PublicAddress, address);
        EXPECT_EQ(host.NewCall()->Place(host), E_FAIL);
    }
    peer.ExpectNothing();
}

}  // namespace
}  // namespace zelmo::test
