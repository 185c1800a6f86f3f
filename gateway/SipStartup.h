// The SIP steps of the gateway's start-up. Closing the endpoint undoes them all.
#pragma once

#include <memory>

#include "common/Host.h"
#include "stack/sip/Endpoint.h"

namespace zelmo {

/// Installs the hooks for outgoing messages, and makes the endpoint with its transport on the port that the settings
/// name. Tries for ten seconds while that port is taken or the network is down; then raises.
std::shared_ptr<stack::sip::Endpoint> StartSipEndpoint(ISettings& settings);

/// Gives the endpoint its capabilities, the dispatch of new requests and the message log.
void RegisterSipModules(stack::sip::Endpoint& endpoint);

}  // namespace zelmo
