#include "platform/Network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <span>

namespace zelmo::platform {
namespace {

struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    rtattr attribute;
    in_addr destination;
};

struct RouteReply {
    nlmsghdr header;
    rtmsg route;
    char attributes[1024];
};

std::optional<uint32_t> FindOutputInterface(std::span<const char> attributes) {
    rtattr attribute{};
    uint32_t index = 0;
    for (size_t at = 0; at + sizeof attribute + sizeof index <= attributes.size(); at += RTA_ALIGN(attribute.rta_len)) {
        std::memcpy(&attribute, &attributes[at], sizeof attribute);
        if (attribute.rta_len < sizeof attribute)
            break;
        if (attribute.rta_type == RTA_OIF) {
            std::memcpy(&index, &attributes[at + sizeof attribute], sizeof index);
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<LocalAddress>> GetIpAddrTable() {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);

    std::vector<LocalAddress> table;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        table.push_back({if_nametoindex(entry->ifa_name), text});
    }
    return table;
}

std::optional<uint32_t> GetBestInterface(const std::string& remoteAddress) {
    RouteRequest request{};
    if (inet_pton(AF_INET, remoteAddress.c_str(), &request.destination) != 1)
        return kNoInterface;
    request.header = {sizeof request, RTM_GETROUTE, NLM_F_REQUEST, 0, 0};
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    request.attribute = {RTA_LENGTH(sizeof request.destination), RTA_DST};

    const int kernel = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (kernel < 0)
        return std::nullopt;
    // The kernel has queued its reply by the time that send returns.
    RouteReply reply{};
    const ssize_t size =
        send(kernel, &request, sizeof request, 0) < 0 ? -1 : recv(kernel, &reply, sizeof reply, MSG_DONTWAIT);
    close(kernel);

    constexpr ssize_t kFixedSize = offsetof(RouteReply, attributes);
    if (size < kFixedSize || reply.header.nlmsg_type != RTM_NEWROUTE)
        return std::nullopt;
    return FindOutputInterface({reply.attributes, static_cast<size_t>(size - kFixedSize)});
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1]{};
    gethostname(name, sizeof name - 1);
    return name;
}

}  // namespace zelmo::platform
