#pragma once

#include "stack/sip/Message.h"

namespace zelmo {

/// Takes a request that belongs to no dialog: an INVITE becomes a call, a REGISTER goes to the registrar if there is
/// one, and the others are refused. Runs on the signalization thread, with no lock held, and raises nothing.
void ProcessRXRequest(const stack::sip::Message& request);

}  // namespace zelmo
