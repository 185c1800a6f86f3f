// The computer's own IPv4 addresses and routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelmo::platform {

struct LocalAddress {
    uint32_t interfaceIndex;
    std::string address;  ///< dotted decimal
};

/// No interface has this index.
inline constexpr uint32_t kNoInterface = 0;

/// Every local address, in the system's order; nothing when the query fails, and LastError tells why.
std::optional<std::vector<LocalAddress>> GetIpAddrTable();

/// The interface of the route to a dotted address: kNoInterface for any other text, nothing when there is no route.
std::optional<uint32_t> GetBestInterface(const std::string& remoteAddress);

std::string HostName();

}  // namespace zelmo::platform
