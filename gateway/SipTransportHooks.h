// What the gateway does to every outgoing SIP message. Both hooks run on the sending thread, under the SIP lock.
#pragma once

#include <atomic>

#include "stack/sip/Message.h"

namespace zelmo {

/// The host's switches for testing its behaviour on a bad network. They outlast Destroy.
inline std::atomic<bool> sipTransportDisabled{false};
inline std::atomic<double> sipPacketLossProbability{0};

/// The Via hook: announces the local address that faces the request's target.
void ExternalSendCallback(stack::sip::Message& request);

/// The send filter: 0 drops the packet.
int FilterSipPacket();

}  // namespace zelmo
