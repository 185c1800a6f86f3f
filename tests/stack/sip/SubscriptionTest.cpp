#include "stack/sip/transfer/TransferClient.h"
#include "stack/sip/transfer/TransferServer.h"
#include "tests/stack/sip/SessionFixture.h"

namespace zelmo::stack::sip {
namespace {

class SipSubscription : public SessionFixture {
protected:
    /// Its states are recorded behind the name, with a '!' where no message caused them.
    SipText Refer(const std::string& name) {
        TransferClient::Start(session->GetDialog(), {{"Refer-To", "<sip:carol@example.com>"}},
                              [this, name](SubscriptionState state, const Message* message) {
                                  recorder->events.push_back(name + ' ' + NameOf(state) + (message ? "" : "!"));
                              });
        return peer.Expect("REFER");
    }

    void Notify(const SipText& refer, const std::string& state) {
        const std::string id = std::to_string(std::stoi(refer.Header("CSeq")));
        peer.Request("NOTIFY", {{"Event: refer;id=" + id, "Subscription-State: " + state}});
        peer.Expect("200");
    }

    SipText AcceptRefer() {
        recorder->onRequest = [this](const IncomingRequest& refer) { TransferServer::Accept(refer, 202, server); };
        peer.Request("REFER");
        peer.Expect("202");
        server->Notify(SubscriptionState::Active, StatusLine::Of(kTrying));
        return peer.Expect("NOTIFY");
    }

    std::shared_ptr<TransferServer> server;
};

TEST_F(SipSubscription, TwoTransfersAreToldApartOutlastTheCallAndExpire) {
    ConnectAsCaller();
    const SipText first = Refer("first");
    const SipText second = Refer("second");
    Notify(second, "active");
    peer.Respond(second, "202 Accepted");
    peer.Respond(first, "202 Accepted");
    peer.Request("BYE");
    peer.Expect("200");
    Notify(second, "terminated;reason=noresource");
    EXPECT_THAT(Events(), ElementsAre("second ACTIVE", "first ACCEPTED", "DISCONNCTD 200", "second TERMINATED"));

    Pass(Subscription::kLifetime - 1min);
    EXPECT_THAT(Events(), IsEmpty());
    Pass(1min);
    EXPECT_THAT(Events(), ElementsAre("first TERMINATED!"));
    ExpectNothingLeft();
}

TEST_F(SipSubscription, NotificationsGoOneAtATimeUntilTheSubscriptionExpires) {
    ConnectAsCaller();
    const SipText first = AcceptRefer();
    server->Notify(SubscriptionState::Active, StatusLine::Of(180));
    peer.ExpectNothing();
    peer.Respond(first, "200 OK");
    peer.Respond(peer.Expect("NOTIFY"), "200 OK");

    peer.Request("SUBSCRIBE", {{"Event: refer", "Expires: 60"}});
    EXPECT_EQ(peer.Expect("200").Header("Expires"), "60");
    peer.Respond(peer.Expect("NOTIFY"), "200 OK");
    Pass(60s);
    const SipText last = peer.Expect("NOTIFY");
    EXPECT_EQ(last.Header("Subscription-State"), "terminated;reason=timeout");
    EXPECT_EQ(last.Body(), "SIP/2.0 180 Ringing\r\n");
    EXPECT_EQ(server->Notify(SubscriptionState::Active, StatusLine::Of(180)), Status::InvalidOperation);
}

TEST_F(SipSubscription, ARefusedNotificationEndsIt) {
    ConnectAsCaller();
    peer.Respond(AcceptRefer(), "481 Gone");
    Pass(0ms);
    EXPECT_EQ(server->Notify(SubscriptionState::Terminated, StatusLine::Of(kOk)), Status::InvalidOperation);
}

}  // namespace
}  // namespace zelmo::stack::sip
