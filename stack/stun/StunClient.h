#pragma once

#include <chrono>

#include "stack/SocketAddress.h"
#include "stack/UdpSocket.h"

namespace zelmo::stack {

/// Asks a STUN server (RFC 3489, or its successor RFC 5389) where it sees the socket's packets come from. The request
/// goes out up to four times, one interval apart, and the caller waits meanwhile.
Status pjstun_get_mapped_addr(const UdpSocket& socket, std::string_view serverHost, long serverPort,
                              SocketAddress& mapped,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(500));

}  // namespace zelmo::stack
