#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack/Status.h"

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

/// A session description (RFC 4566) as a plain value.
struct Session {
    Origin origin;
    std::string name;
    std::optional<Connection> connection;
    std::vector<Attribute> attributes;
    /// Lines that are carried but not interpreted, such as "t=0 0".
    std::vector<std::string> otherLines;
    std::vector<Media> media;

    bool operator==(const Session&) const = default;
};

/// Checks what the syntax leaves open: every stream has an address, and every open RTP stream has usable formats.
Status Validate(const Session& session);

/// The text, in the order of RFC 4566 section 5 and with CR LF behind every line.
std::string Print(const Session& session);

}  // namespace zelmo::stack::sdp
