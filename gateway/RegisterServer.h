#pragma once

#include "common/Host.h"
#include "stack/sip/Endpoint.h"

/// The registrar. It keeps no bindings: the host does.
namespace zelmo::RegisterServer {

/// Puts an authorised REGISTER to the host, and answers it as the host says. Raises nothing.
/// Runs on the signalization thread, with no lock held.
void ProcessRegisterRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request,
                            IRegisterAuthServer& server);

}  // namespace zelmo::RegisterServer
