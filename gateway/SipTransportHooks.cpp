#include "gateway/SipTransportHooks.h"

#include <cmath>

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "stack/Random.h"

namespace zelmo {
namespace {

constexpr int kDrop = 0;
constexpr int kSend = 1;

/// At least 0 and less than 1.
double RandomFraction() {
    return std::ldexp(stack::RandomNumber(), -32);
}

}  // namespace

void ExternalSendCallback(stack::sip::Message& request) {
    CatchAll("MediaGateway::ExternalSendCallback", [&] {
        if (std::optional<stack::sip::Via> via = request.TopVia()) {
            via->host = Services().localInterfaceResolver.Require()->GetLocalAddress(request.RequestUri().Host());
            request.Set("Via", via->ToString());
        }
    });
}

int FilterSipPacket() {
    if (sipTransportDisabled) {
        Log(LogModule::SipPacketDrops, LogLevel::Debug, nullptr, "dropping SIP packet: transport is disabled");
        return kDrop;
    }
    const double probability = sipPacketLossProbability;
    if (probability > 0 && RandomFraction() < probability) {
        Log(LogModule::SipPacketDrops, LogLevel::Debug, nullptr, "dropping SIP packet: probability = %f", probability);
        return kDrop;
    }
    return kSend;
}

}  // namespace zelmo
