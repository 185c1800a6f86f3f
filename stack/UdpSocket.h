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
    /// Anything but Success is a receive error, which comes without bytes or source.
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

    Status SendTo(std::span<const uint8_t> bytes, const SocketAddress& destination) const;

    /// Waits for one packet, for a socket that is in no SocketQueue. Nothing when the time runs out or on an error.
    std::optional<Datagram> Receive(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) const;

private:
    Descriptor descriptor_;
    SocketAddress local_;
};

}  // namespace zelmo::stack
