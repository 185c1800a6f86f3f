#pragma once

#include "gateway/calls/AgentLink.h"

namespace zelmo {

/// The way back for the host's answer to an offer of the remote party. Any thread may use it.
class SDPOfferer final : public ComObject<ISDPOfferer> {
public:
    explicit SDPOfferer(std::shared_ptr<AgentLink> agent) : ComObject("SDPOfferer"), agent_(std::move(agent)) {}

    HRESULT Answer(ISDPAgent* /*answerer*/, ISessionDescription* answer, long status, BSTR reason) override {
        return SIPUserAgent::Guarded("SIPUserAgent::Answer", [&] {
            const auto agent = agent_->Lock();
            if (!agent)
                Throw("cannot answer SDP offer: the call has been released");
            agent->AnswerInternal(answer, status, reason);
        });
    }

private:
    const std::shared_ptr<AgentLink> agent_;
};

}  // namespace zelmo
