#include "stack/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <utility>

namespace zelmo::stack {
namespace {

std::optional<SocketAddress> LookUp(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    const auto address = SocketAddress::FromNative(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    freeaddrinfo(found);
    return address;
}

}  // namespace

std::optional<SocketAddress> SocketAddress::Parse(std::string_view host, uint16_t port) {
    in_addr parsed{};
    if (inet_pton(AF_INET, std::string(host).c_str(), &parsed) != 1)
        return std::nullopt;
    return SocketAddress{ntohl(parsed.s_addr), port};
}

SocketAddress SocketAddress::FromNative(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

sockaddr_in SocketAddress::ToNative() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ip);
    return address;
}

std::string SocketAddress::Host() const {
    const in_addr address{htonl(ip)};
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text);
}

std::string SocketAddress::ToString() const {
    return Host() + ':' + std::to_string(port);
}

Status pj_sockaddr_in_init(SocketAddress& address, std::string_view host, long port) {
    if (!std::in_range<uint16_t>(port))
        return Status::InvalidArgument;
    auto found = host.empty() ? SocketAddress{} : SocketAddress::Parse(host);
    if (!found)
        found = LookUp(std::string(host));
    if (!found)
        return Status::CannotResolve;
    address = {found->ip, static_cast<uint16_t>(port)};
    return Status::Success;
}

}  // namespace zelmo::stack
