#pragma once

#include "common/Host.h"
#include "stack/sip/Endpoint.h"

/// The registrar. It keeps no bindings: the host does.
namespace zelmo::RegisterServer {

/// The response that refuses this REGISTER before the host hears of it, or nothing when it can be put to the host.
std::optional<stack::sip::Message> Verify(const stack::sip::Endpoint& endpoint, const stack::sip::Message& request);

/// Puts an authorised and verified REGISTER to the host, and answers it as the host says. Raises nothing.
/// Runs on the signalization thread, with no lock held.
void ProcessRegisterRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request,
                            IRegisterAuthServer& server);

}  // namespace zelmo::RegisterServer
