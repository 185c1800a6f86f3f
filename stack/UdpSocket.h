#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "stack/Descriptor.h"
#include "stack/SocketAddress.h"

namespace zelmo::stack {

/// A received packet. The bytes belong to whoever received it.
struct Datagram {
    std::span<const uint8_t> bytes;
    SocketAddress source;
    /// The address of this host that it came to, with the socket's port, from a socket that reports it (see
    /// UdpSocket::ReportDestinations); otherwise 0.0.0.0:0.
    SocketAddress destination = {};
    /// Anything but Success is a receive error, which comes without bytes or addresses.
    Status status = Status::Success;
};

/// A bound IPv4 UDP socket whose sends never block. Once it is open, any thread may use it.
class UdpSocket {
public:
    /// Port 0 takes any free port. A send buffer size of 0 leaves the system's.
    Status Open(const SocketAddress& local, int sendBufferSize = 0);

    /// The address as bound, with the port that the system chose.
    const SocketAddress& LocalAddress() const { return local_; }
    int Handle() const { return descriptor_.Get(); }

    /// From the address of this host that the source names, or else as the system chooses: when it is 0.0.0.0, or
    /// one that cannot send there, such as an address that this host no longer has. The port is always the socket's.
    Status SendTo(std::span<const uint8_t> bytes, const SocketAddress& destination,
                  const SocketAddress& source = {}) const;

    /// Has every packet that a SocketQueue receives here tell the address that it came to, for a socket that is
    /// bound to every address.
    Status ReportDestinations() const;

    /// Waits for one packet, for a socket that is in no SocketQueue. Nothing when the time runs out or on an error.
    std::optional<Datagram> Receive(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) const;

private:
    Status SendFrom(std::span<const uint8_t> bytes, const sockaddr_in& destination, const SocketAddress& source) const;

    Descriptor descriptor_;
    SocketAddress local_;
};

}  // namespace zelmo::stack
