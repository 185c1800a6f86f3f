#pragma once

#include <optional>
#include <string>

#include "stack/sip/Endpoint.h"

namespace zelmo {

/// Checks the digest credentials of an INVITE or REGISTER against the host's passwords, if the settings ask for that.
/// Gives the user's name, or nothing when it has refused and answered the request. Raises when the host fails.
/// Runs on the signalization thread, with no lock held.
std::optional<std::string> AuthorizeRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request);

}  // namespace zelmo
