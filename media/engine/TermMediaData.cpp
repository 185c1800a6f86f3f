#include "media/engine/TermMediaData.h"

namespace zelmo {

TermMediaData::TermMediaData(LocalMediaTerm& owner, int payloadType, bool sendsWhenIdle,
                             std::unique_ptr<EchoCanceller> canceller)
    : term(owner), sendWhenIdle(sendsWhenIdle), echoCanceller(std::move(canceller)) {
    SetPayloadType(payloadType);
    term.mediaData = this;
}

TermMediaData::~TermMediaData() {
    term.mediaData = nullptr;
}

void TermMediaData::SetPayloadType(int payloadType) {
    framePeriodTicks = GetPayloadInfo(payloadType).framePeriodMs / kTickMs;
    if (std::exchange(mediaCapability.payloadType, payloadType) == payloadType)
        return;
    received = false;
    lastReceivedFrame = {};
    maxSrcDstRatio = 0;
    product = {};
    transmitted = {};
}

PointerList<ClusterMember> TermMediaData::GetConnectedMembers() const {
    PointerList<ClusterMember> members;
    for (const auto* list : {&term.fromRX, &term.fromTX, &term.retransmittersRX, &term.retransmittersTX}) {
        for (const LocalMediaTerm* connected : *list) {
            if (connected->mediaData)
                members.Add(connected->mediaData);
        }
    }
    return members;
}

}  // namespace zelmo
