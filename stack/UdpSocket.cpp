#include "stack/UdpSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

Status UdpSocket::SendTo(std::span<const uint8_t> bytes, const SocketAddress& destination,
                         const SocketAddress& source) const {
    // A party on hold may announce 0.0.0.0, which the kernel would take for this very host.
    if (destination.ip == INADDR_ANY)
        return Status::AddressNotAvailable;
    const sockaddr_in address = destination.ToNative();
    if (source.ip != INADDR_ANY) {
        // An address that has left this host, such as a floating one that another has taken over, or a loopback
        // address towards another host, gives way to the system's choice: the packet still leaves.
        const Status status = SendFrom(bytes, address, source);
        if (status == Status::Success || status == Status::WouldBlock)
            return status;
    }
    if (sendto(Handle(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) <
        0)
        return StatusFromErrno(errno);
    return Status::Success;
}

Status UdpSocket::SendFrom(std::span<const uint8_t> bytes, const sockaddr_in& destination,
                           const SocketAddress& source) const {
    in_pktinfo chosen{};
    chosen.ipi_spec_dst = source.ToNative().sin_addr;
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof chosen)]{};
    iovec buffer{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&destination);
    message.msg_namelen = sizeof destination;
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof chosen);
    std::memcpy(CMSG_DATA(header), &chosen, sizeof chosen);
    return sendmsg(Handle(), &message, 0) < 0 ? StatusFromErrno(errno) : Status::Success;
}

Status UdpSocket::ReportDestinations() const {
    const int on = 1;
    return setsockopt(Handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 ? Status::Success : StatusFromErrno(errno);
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
