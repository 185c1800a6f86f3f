#pragma once

#include "gateway/calls/SIPUserAgent.h"

namespace zelmo {

/// How the stack, an offerer and a queued offer reach an agent that the host may release at any moment. An event keeps
/// the agent alive while it runs, and does nothing once the agent has gone.
class AgentLink final : public WeakLink<SIPUserAgent>, public sip::InviteListener {
public:
    using WeakLink::WeakLink;

    void OnStateChanged(const sip::StateChange& change) override;
    void OnRemoteOffer(const stack::sdp::Session& offer, bool& answerLater) override;
    void OnMediaUpdate(stack::Status status, sip::OfferId offer, const stack::sdp::Session& remote) override;
    void OnInviteEnded(const sip::InviteOutcome& outcome) override;
    void OnResponse(const sip::Message& response) override;
    void OnRequest(const std::shared_ptr<sip::IncomingRequest>& request) override;

private:
    void Deliver(const char* function, FunctionRef<void(SIPUserAgent&)> event);
};

}  // namespace zelmo
