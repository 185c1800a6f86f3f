#include "gateway/calls/AgentLink.h"

namespace zelmo {
namespace {

constexpr const char* kTransactionCallback = "SIPUserAgent::ProcessTransactionStateChanged";

}  // namespace

void AgentLink::OnStateChanged(const sip::StateChange& change) {
    Deliver("SIPUserAgent::ProcessCallStateChanged",
            [&](SIPUserAgent& agent) { agent.ProcessCallStateChanged(change); });
    // Whatever became of the report.
    if (const auto agent = Lock(); agent && change.state == sip::InviteState::Disconnected)
        CatchAll("SIPUserAgent::ProcessCallStateChangedStatic", [&] { agent->DetachSession(); });
}

void AgentLink::OnRemoteOffer(const stack::sdp::Session& offer, bool& answerLater) {
    Deliver("SIPUserAgent::ProcessRemoteOffer",
            [&](SIPUserAgent& agent) { agent.ProcessRemoteOffer(offer, answerLater); });
}

void AgentLink::OnMediaUpdate(stack::Status status, sip::OfferId offer, const stack::sdp::Session& remote) {
    Deliver("SIPUserAgent::ProcessMediaUpdated",
            [&](SIPUserAgent& agent) { agent.ProcessMediaUpdated(status, offer, remote); });
}

void AgentLink::OnInviteEnded(const sip::InviteOutcome& outcome) {
    Deliver(kTransactionCallback, [&](SIPUserAgent& agent) { agent.ProcessInviteEnded(outcome); });
}

void AgentLink::OnResponse(const sip::Message& response) {
    Deliver(kTransactionCallback, [&](SIPUserAgent& agent) { agent.ProcessResponse(response); });
}

void AgentLink::OnRequest(const std::shared_ptr<sip::IncomingRequest>& request) {
    Deliver(kTransactionCallback, [&](SIPUserAgent& agent) { agent.ProcessRequest(request); });
}

void AgentLink::Deliver(const char* function, FunctionRef<void(SIPUserAgent&)> event) {
    SIPUserAgent::Guarded(std::string(function) + "Static", function, [&] {
        if (const auto agent = Lock(); agent && agent->GetSession())
            event(*agent);
    });
}

}  // namespace zelmo
