#pragma once

#include <gmock/gmock.h>

#include "stack/sdp/Parser.h"
#include "stack/sip/invite/InviteSession.h"
#include "stack/sip/transfer/Subscription.h"
#include "tests/support/SipPeer.h"
#include "tests/support/Wait.h"

namespace zelmo::stack::sip {

using namespace std::chrono_literals;
using test::Sdp;
using test::SipText;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// Writes a session's events down as short texts.
struct EventRecorder : InviteListener {
    void OnStateChanged(const StateChange& change) override {
        const bool hasCode = change.state == InviteState::Early || change.state == InviteState::Disconnected;
        events.push_back(NameOf(change.state) + (hasCode ? ' ' + std::to_string(change.status.code) : ""));
    }
    void OnRemoteOffer(const sdp::Session&, bool& answerLater) override { answerLater = true; }
    void OnMediaUpdate(Status status, OfferId, const sdp::Session& remote) override {
        events.push_back(status == Status::Success ? "media " + std::to_string(remote.media.at(0).port) : "no media");
    }
    void OnInviteEnded(const InviteOutcome&) override {}
    void OnResponse(const Message& response) override {
        events.push_back(response.Method() + ' ' + std::to_string(response.Code()));
    }
    void OnRequest(const std::shared_ptr<IncomingRequest>& request) override { onRequest(*request); }

    std::vector<std::string> events;
    std::function<void(const IncomingRequest&)> onRequest = [](const IncomingRequest&) {};
};

/// An endpoint with one call and a scripted peer, all on the test's thread, and a clock that the test moves.
class SessionFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Endpoint::Create("gateway", endpoint), Status::Success);
        ASSERT_EQ(endpoint->Udp().Open(*SocketAddress::Parse("127.0.0.2", 5060)), Status::Success);
        // What the gateway announces: calls, transfers, and the INFOs that it takes.
        InviteSession::AddCapabilities(*endpoint);
        Subscription::AddCapabilities(*endpoint);
        endpoint->AddCapability("Allow", "INFO");
        endpoint->SetRequestHandler([this](const Message& request) { Dispatch(request); });
        Attach(peer);
    }

    void TearDown() override { endpoint->Close(); }

    void Attach(test::SipPeer& other) {
        other.whileWaiting = [this] { endpoint->HandleEvents(0ms); };
    }

    static sdp::Session Parsed(int port) {
        sdp::Session parsed;
        sdp::pjmedia_sdp_parse(Sdp(port), "application", "sdp", "", parsed);
        return parsed;
    }

    /// Lets the time pass in steps, so that every retransmission in it happens.
    void Pass(Duration time) {
        endpoint->HandleEvents(0ms);
        for (; time > 0ms; time -= kT1) {
            endpoint->Loop().SkipTime(kT1);
            endpoint->HandleEvents(0ms);
        }
    }

    /// The events since the last call.
    std::vector<std::string> Events() {
        Pass(0ms);
        return std::exchange(recorder->events, {});
    }

    SipText Call() {
        std::shared_ptr<Dialog> dialog;
        Dialog::CreateAsClient(endpoint, {kContact, kContact, peer.Uri(), peer.Uri()}, dialog);
        dialog->SetCredential({"*", "alice", "secret"});
        CreateSession(dialog).Call(Parsed(4000), {});
        return peer.Expect("INVITE");
    }

    void ConnectAsCaller(std::vector<std::string> headers = {}) {
        peer.Respond(Call(), "200 OK", {std::move(headers), Sdp(5000)});
        peer.Expect("ACK");
        Events();
    }

    /// In a call, a port other than the first makes it a new offer.
    SipText BeCalled(std::vector<std::string> headers = {}, int port = 5000) {
        SipText invite = peer.Request("INVITE", {std::move(headers), Sdp(port)});
        peer.Expect("100");
        return invite;
    }

    SipText AnswerCall() {
        EXPECT_EQ(session->Answer(kOk, {}, Parsed(4000)), Status::Success);
        return peer.Expect("200");
    }

    /// Every transaction and dialog goes away by itself, and takes the session with it.
    void ExpectNothingLeft() {
        Pass(3 * kTransactionTimeout);
        EXPECT_EQ(endpoint->Loop().TimerCount(), 0);
        session.reset();
        EXPECT_EQ(endpoint.use_count(), 1);
    }

    std::shared_ptr<Endpoint> endpoint;
    test::SipPeer peer;
    std::shared_ptr<InviteSession> session;
    const std::shared_ptr<EventRecorder> recorder = std::make_shared<EventRecorder>();

private:
    static constexpr const char* kContact = "sip:127.0.0.2:5060";

    InviteSession& CreateSession(const std::shared_ptr<Dialog>& dialog) {
        session = std::make_shared<InviteSession>(dialog);
        session->SetListener(recorder);
        return *session;
    }

    void Dispatch(const Message& request) {
        std::shared_ptr<Dialog> dialog;
        if (request.Method() != "INVITE")
            endpoint->RespondStateless(request, kNotImplemented);
        else if (const auto refusal = InviteSession::Verify(*endpoint, request))
            endpoint->RespondStateless(request, *refusal);
        else if (Dialog::CreateAsServer(endpoint, request, kContact, dialog) == Status::Success)
            CreateSession(dialog).Accept(request);
    }
};

}  // namespace zelmo::stack::sip
