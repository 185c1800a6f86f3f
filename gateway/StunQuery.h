#pragma once

#include <optional>
#include <string>

namespace zelmo {

/// The start-up step that asks the host's STUN server for the gateway's public address, which may take two seconds.
/// Nothing when no server is set or the query fails. Raises when there is no socket for it.
std::optional<std::string> QueryStunServer();

}  // namespace zelmo
