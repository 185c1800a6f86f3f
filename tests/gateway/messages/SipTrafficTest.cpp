// What happens to every SIP message on its way in or out: the trace, symmetric SIP and simulated loss.
#include "tests/gateway/messages/Redirection.h"

namespace zelmo::test {
namespace {

using testing::FieldsAre;

using SipTraffic = CallFixture;

TEST_F(SipTraffic, IsTracedAtFullLength) {
    std::string request = peer.Request("MESSAGE", {{}, std::string("a\0b", 3)}).text;
    const SipText response = peer.Expect("501");
    request[request.size() - 2] = '0';
    EXPECT_THAT(host.log->SipTraces(),
                ElementsAre(FieldsAre(true, request, HasSubstr("MESSAGE"), "127.0.0.3", 5062),
                            FieldsAre(false, response.text, HasSubstr("501"), "127.0.0.3", 5062)));
}

TEST_F(SipTraffic, SymmetricSipLeadsBackToWhereAMessageCameFrom) {
    host.settings->Set(Setting::SymmetricSip, 1);
    peer.Request("INVITE",
                 {{"Contact: <sip:phone@192.168.1.10:5060;x=y?Subject=hi>",
                   "Record-Route: <sip:10.0.0.1;lr>, <sip:10.0.0.2:9;lr>", "Record-Route: <sips:10.0.0.3;lr>"},
                  Sdp(5000)});
    const auto call = host.NextIncoming();
    ASSERT_TRUE(call->WaitFor("offer"));
    call->SendAnswer(Sdp(4000));
    peer.Ack(peer.Expect("200"));
    ASSERT_TRUE(call->WaitFor("Confirmed"));
    call->Agent()->SendByeRequest();

    const SipText bye = peer.Expect("BYE sip:phone@127.0.0.3:5062;x=y ");
    EXPECT_THAT(bye.Headers("Route"),
                ElementsAre("<sip:127.0.0.3:5062;lr>", "<sip:127.0.0.3:5062;lr>", "<sips:10.0.0.3;lr>"));
    EXPECT_EQ(host.log->Count("replacing remoteContact sip:phone@192.168.1.10:5060;x=y?Subject=hi to 127.0.0.3:5062"),
              1);
    EXPECT_EQ(host.log->Count("replacing record-route header by 127.0.0.3:5062"), 2);
}

TEST_F(SipTraffic, SymmetricSipLeavesTheTargetsOfARedirectionAlone) {
    host.settings->Set(Setting::SymmetricSip, 1);
    const auto headers = HeadersOfARedirection(host, peer, {"Contact: <sip:bob@10.0.0.1>"});
    EXPECT_THAT(LinesOf(headers.Get()), ElementsAre("Contact: sip:bob@10.0.0.1"));
    EXPECT_EQ(host.log->Count("replacing remoteContact"), 0);
}

TEST_F(SipTraffic, ADisabledTransportLooksLikeADeadNetwork) {
    host->SetSipTransportDisabled(0x100);
    const auto call = host.Place();
    SkipSipTime(32s);
    ASSERT_TRUE(call->WaitFor("Disconnected 408"));
    EXPECT_THAT(host.log->Find("dropping SIP packet: transport is disabled"),
                AllOf(testing::SizeIs(host.log->SipTraces().size()), testing::Not(IsEmpty())));
    host->SetSipTransportDisabled(VARIANT_FALSE);
    peer.ExpectNothing();
}

TEST_F(SipTraffic, TheGivenShareOfPacketsIsLost) {
    constexpr int kPackets = 400;
    for (const auto& [probability, fewest, most] :
         {std::tuple{-1.0, 0, 0}, {1.0, kPackets, kPackets}, {0.25, 45, 155}}) {
        host.log->Clear();
        host->SetSipPacketLossProbability(probability);
        const auto endpoint = Services().sipEndpoint.Require();
        const auto request =
            stack::sip::Message::Parse(peer.Compose("OPTIONS").text, *stack::SocketAddress::Parse("127.0.0.4", 5062));
        for (int i = 0; i < kPackets; ++i)
            endpoint->RespondStateless(*request, 501);
        EXPECT_THAT(host.log->Count("dropping SIP packet: probability = " + std::to_string(probability)),
                    AllOf(testing::Ge(fewest), testing::Le(most)));
    }
}

}  // namespace
}  // namespace zelmo::test
