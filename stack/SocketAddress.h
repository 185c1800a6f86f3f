#pragma once

#include <netinet/in.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stack/Status.h"

namespace zelmo::stack {

/// An IPv4 address and a UDP port, both in host byte order. The default is 0.0.0.0:0.
struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;

    /// Reads dotted decimal only, and so never waits for a name server.
    static std::optional<SocketAddress> Parse(std::string_view host, uint16_t port = 0);
    static SocketAddress FromNative(const sockaddr_in& address);

    sockaddr_in ToNative() const;
    /// "10.0.0.5"
    std::string Host() const;
    /// "10.0.0.5:5060"
    std::string ToString() const;

    auto operator<=>(const SocketAddress&) const = default;
};

/// A host name, and what the name server said of it.
struct ResolvedName {
    std::string name;
    Status status;
    SocketAddress address;  ///< With port 0; 0.0.0.0 unless the status is Success.
};

/// Fills the address from dotted decimal or a host name, whose lookup may take seconds. An empty host is 0.0.0.0.
/// Gives CannotResolve for an unknown name and InvalidArgument for a port outside 0 to 65535.
Status pj_sockaddr_in_init(SocketAddress& address, std::string_view host, long port);

}  // namespace zelmo::stack
