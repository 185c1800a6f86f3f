#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack/SocketAddress.h"

namespace zelmo::stack::sdp {

/// A "c=" line, and the last three fields of an "o=" line.
struct Connection {
    std::string networkType;
    std::string addressType;
    std::string address;
    /// The "/ttl/count" behind a multicast address.
    std::string multicastSuffix = {};

    bool operator==(const Connection&) const = default;
};

struct Origin {
    std::string user;
    std::string sessionId;
    std::string sessionVersion;
    Connection host;

    bool operator==(const Origin&) const = default;
};

struct Attribute {
    std::string name;
    /// Empty for a flag such as "sendonly".
    std::string value = {};

    bool operator==(const Attribute&) const = default;
};

/// The part of an "rtpmap" attribute that names a payload type.
struct RtpMap {
    int payloadType;
    std::string encodingName;
    int clockRate;  ///< 0 when it is missing or no number
};

/// An "m=" line with the lines that belong to it.
struct Media {
    std::string type;
    uint16_t port = 0;
    uint16_t portCount = 1;
    std::string transport;
    std::vector<std::string> formats;
    std::optional<Connection> connection;
    std::vector<Attribute> attributes;
    /// Lines that are carried but not interpreted, such as "b=AS:64".
    std::vector<std::string> otherLines;

    bool HasAttribute(std::string_view name) const;
    /// The well-formed "rtpmap" attributes, in their order.
    std::vector<RtpMap> RtpMaps() const;

    bool operator==(const Media&) const = default;
};

/// What the name server said of the host names in the "c=" lines of a peer's description. The stack looks them up
/// before it hands such a description on, so that nobody who uses it has to wait for a name server.
struct HostLookups {
    /// Empty for a description that has not been through them, such as a host's own.
    std::optional<std::vector<ResolvedName>> results;

    /// What became of the name. Nothing when the description has not been looked up; when it has, a name that is
    /// missing was not looked up, and so has no address.
    std::optional<ResolvedName> Find(std::string_view name) const;

    /// They belong to no line of the text, and so take no part in comparing descriptions.
    bool operator==(const HostLookups&) const { return true; }
};

/// A session description (RFC 4566) as a plain value.
struct Session {
    Origin origin;
    std::string name;
    std::optional<Connection> connection;
    std::vector<Attribute> attributes;
    /// Lines that are carried but not interpreted, such as "t=0 0".
    std::vector<std::string> otherLines;
    std::vector<Media> media;
    HostLookups lookups = {};

    bool operator==(const Session&) const = default;
};

/// The addresses of the "IN IP4" connections that are host names rather than dotted decimal, each once, in the order
/// in which they first appear.
std::vector<std::string> HostNamesOf(const Session& session);

/// Checks what the syntax leaves open: every stream has an address, and every open RTP stream has usable formats.
Status Validate(const Session& session);

/// The text, in the order of RFC 4566 section 5 and with CR LF behind every line.
std::string Print(const Session& session);

}  // namespace zelmo::stack::sdp
