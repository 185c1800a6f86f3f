#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "stack/UdpSocket.h"
#include "tests/support/Files.h"
#include "tests/support/Wait.h"

namespace zelmo::test {

inline stack::SocketAddress Address(const std::string& host, long port) {
    return stack::SocketAddress::Parse(host, static_cast<uint16_t>(port)).value();
}

/// The far end of a UDP conversation.
class UdpPeer {
public:
    explicit UdpPeer(const std::string& host, long port = 0) {
        if (socket_.Open(Address(host, port)) != stack::Status::Success)
            throw std::runtime_error("cannot bind " + host + ':' + std::to_string(port));
    }

    const stack::SocketAddress& Local() const { return socket_.LocalAddress(); }
    int Socket() const { return socket_.Handle(); }

    void Send(const Bytes& bytes, const stack::SocketAddress& destination) const { socket_.SendTo(bytes, destination); }

    /// Nothing when no packet comes within the limit.
    std::optional<Bytes> Receive(std::chrono::milliseconds limit = 20s) const {
        auto packet = ReceiveFrom(limit);
        return packet ? std::optional(std::move(packet->first)) : std::nullopt;
    }

    /// The next packet and the address that it came from.
    std::optional<std::pair<Bytes, stack::SocketAddress>> ReceiveFrom(std::chrono::milliseconds limit = 20s) const {
        uint8_t buffer[2048];
        const auto datagram = socket_.Receive(buffer, limit);
        if (!datagram)
            return std::nullopt;
        return std::pair(Bytes(datagram->bytes.begin(), datagram->bytes.end()), datagram->source);
    }

    /// All that has arrived so far. Loopback delivers a packet before its send returns.
    std::vector<Bytes> Drain() const {
        std::vector<Bytes> packets;
        while (auto packet = Receive(0ms))
            packets.push_back(std::move(*packet));
        return packets;
    }

private:
    stack::UdpSocket socket_;
};

}  // namespace zelmo::test
