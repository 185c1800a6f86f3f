// Session descriptions as message bodies.
#pragma once

#include "stack/sdp/Session.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

constexpr const char* kSdpContentType = "application/sdp";

/// Whether the body is an SDP or has a part that is, be it valid or not.
bool HasSdp(const Message& message);

/// 415 with Accept for a body that holds no SDP; nothing for one that does, or for no body.
std::optional<Message> CheckSdpBody(const Message& request);

/// Parses and validates the SDP in the body.
Status ReadSdp(const Message& message, sdp::Session& session);

void WriteSdp(Message& message, const sdp::Session& session);

}  // namespace zelmo::stack::sip
