#pragma once

#include "common/TaskProcessor.h"
#include "gateway/calls/AgentLink.h"

namespace zelmo {

/// An offer of the host that waits for an INVITE transaction to end, and is then sent by the signalization thread.
class SDPOfferTask final : public ProcessorTask {
public:
    SDPOfferTask(ISDPOfferer* offerer, ISessionDescription* offer, std::shared_ptr<AgentLink> agent)
        : ProcessorTask("SDPOfferTask"),
          offerer_(offerer),
          offer_(offer, "ISessionDescription", kFunction),
          agent_(std::move(agent)),
          entry_(this, "SDPOfferTask", kFunction) {}

    ISDPOfferer* Offerer() const { return offerer_.Get(); }
    ISessionDescription* Offer() const { return offer_.Get().Get(); }

    void Process() override {
        if (const auto agent = agent_->Lock())
            agent->SendQueuedOffer(*this);
    }

private:
    static constexpr const char* kFunction = "SDPOfferTask::SDPOfferTask";

    const ComPtr<ISDPOfferer> offerer_;
    const Registered<ISessionDescription> offer_;
    const std::shared_ptr<AgentLink> agent_;
    const LiveObject entry_;
};

}  // namespace zelmo
