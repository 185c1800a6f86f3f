#pragma once

#include "stack/sip/Endpoint.h"

namespace zelmo {

/// Takes a request that belongs to no dialog: an INVITE becomes a call, a REGISTER goes to the registrar if there is
/// one, and the others are refused. Runs on the signalization thread, with no lock held, and raises nothing.
void ProcessRXRequest(const stack::sip::Message& request);

/// Answers a request that a check of RFC 3261 section 8.2 has refused with that refusal, and logs it. False when there
/// is none.
bool Refuse(stack::sip::Endpoint& endpoint, const stack::sip::Message& request,
            const std::optional<stack::sip::Message>& refusal);

}  // namespace zelmo
