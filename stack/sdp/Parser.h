#pragma once

#include <string_view>

#include "stack/Status.h"
#include "stack/sdp/Session.h"

namespace zelmo::stack::sdp {

/// Parses the SDP in a message body of the given content type: "application/sdp", or "multipart/mixed" with an SDP
/// part. The session is written only on success, and is not validated.
Status pjmedia_sdp_parse(std::string_view body, std::string_view contentType, std::string_view contentSubtype,
                         std::string_view contentParameters, Session& session);

}  // namespace zelmo::stack::sdp
