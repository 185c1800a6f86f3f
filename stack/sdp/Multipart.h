#pragma once

#include <string_view>

#include "stack/Status.h"

namespace zelmo::stack::sdp {

/// Narrows a message body to its SDP. `Status::Unknown` for a content type that cannot hold one.
Status sdp_find_multipart_body(std::string_view& body, std::string_view contentType, std::string_view contentSubtype,
                               std::string_view contentParameters);

}  // namespace zelmo::stack::sdp
