#pragma once

#include <string>
#include <vector>

#include "stack/rtp/Direction.h"
#include "stack/sdp/Session.h"

namespace zelmo {

/// Where a description of ours puts its one stream: in the place of the remote party's audio stream, among the
/// remote party's other streams, each declined (RFC 3264 section 6).
struct StreamLayout {
    /// One for each of the remote party's streams: its media, its transport and its first format, with port 0.
    std::vector<stack::sdp::Media> declined;
    size_t audio = 0;

    /// Puts the description's one stream in its place.
    void Apply(stack::sdp::Session& description) const;
};

/// What an RTP term settles from the remote party's offer or answer.
struct RemoteMedia {
    /// Takes the first stream that is audio over RTP/AVP and IPv4 with a supported payload type, or only the one given
    /// unless that is PayloadType::None; a disabled stream only when no other will do. The payload type is the first
    /// in the remote party's order. Raises as the first stream fails when none will do.
    static RemoteMedia Negotiate(const stack::sdp::Session& remoteSDP, long onlyPayloadType);

    int payloadType;
    int eventPayloadType;
    /// Dotted decimal, unless the host's own description names a host.
    std::string address;
    long port;
    stack::Direction direction;  ///< As the remote party sees it.
    StreamLayout layout;
};

}  // namespace zelmo
