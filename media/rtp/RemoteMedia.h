#pragma once

#include <string>

#include "stack/rtp/Direction.h"
#include "stack/sdp/Session.h"

namespace zelmo {

/// What an RTP term settles from the remote party's offer or answer.
struct RemoteMedia {
    /// Takes the first supported payload type in the remote party's order, or only the one given unless that is
    /// PayloadType::None. Raises for a description that is not one audio stream over RTP/AVP and IPv4.
    static RemoteMedia Negotiate(const stack::sdp::Session& remoteSDP, long onlyPayloadType);

    int payloadType;
    int eventPayloadType;
    std::string address;
    long port;
    stack::Direction direction;  ///< As the remote party sees it.
};

}  // namespace zelmo
