#pragma once

#include "stack/sip/Endpoint.h"

/// The answer to a probe from outside any dialog, such as a load balancer's.
namespace zelmo::OptionsServer {

/// Answers the OPTIONS statelessly, as an INVITE would be answered, with what the gateway can do; the host hears
/// nothing of it. Runs on the signalization thread, with no lock held.
void ProcessOptionsRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request, bool isRegistrar);

}  // namespace zelmo::OptionsServer
