#include "stack/UdpSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace zelmo::stack {

Status UdpSocket::Open(const SocketAddress& local, int sendBufferSize) {
    Descriptor opened(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!opened)
        return StatusFromErrno(errno);
    if (sendBufferSize != 0 &&
        setsockopt(opened.Get(), SOL_SOCKET, SO_SNDBUF, &sendBufferSize, sizeof sendBufferSize) != 0)
        return StatusFromErrno(errno);

    sockaddr_in address = local.ToNative();
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(opened.Get(), generic, size) != 0 || getsockname(opened.Get(), generic, &size) != 0)
        return StatusFromErrno(errno);

    descriptor_ = std::move(opened);
    local_ = SocketAddress::FromNative(address);
    return Status::Success;
}

Status UdpSocket::SendTo(std::span<const uint8_t> bytes, const SocketAddress& destination) const {
    // A party on hold may announce 0.0.0.0, which the kernel would take for this very host.
    if (destination.ip == INADDR_ANY)
        return Status::AddressNotAvailable;
    const sockaddr_in address = destination.ToNative();
    if (sendto(Handle(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) <
        0)
        return StatusFromErrno(errno);
    return Status::Success;
}

std::optional<Datagram> UdpSocket::Receive(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) const {
    pollfd wanted{Handle(), POLLIN, 0};
    if (poll(&wanted, 1, static_cast<int>(std::max<long>(timeout.count(), 0))) <= 0)
        return std::nullopt;
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    const ssize_t size =
        recvfrom(Handle(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &sourceSize);
    if (size < 0)
        return std::nullopt;
    return Datagram{buffer.first(size), SocketAddress::FromNative(source)};
}

}  // namespace zelmo::stack
