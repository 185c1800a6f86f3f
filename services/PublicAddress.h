#pragma once

#include <optional>
#include <string>

namespace zelmo {

/// The address to announce in Contact and SDP: the host's setting, else what the STUN server saw, else that of the
/// interface which faces the remote address. Nothing only when it comes to that and the remote address is null.
/// Raises for a setting that is too long to be an address.
std::optional<std::string> GetPublicAddress(const char* remoteAddress);

}  // namespace zelmo
