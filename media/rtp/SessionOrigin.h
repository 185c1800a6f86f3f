#pragma once

#include <mutex>
#include <optional>

#include "stack/sdp/Session.h"

namespace zelmo {

/// Gives every description of one term the o= line of its first, whose version goes up by one for each description
/// that differs from the one before (RFC 3264 section 8). Any thread may use it.
class SessionOrigin {
public:
    void Stamp(stack::sdp::Session& description);

private:
    std::mutex mutex_;
    std::optional<stack::sdp::Session> last_;
};

}  // namespace zelmo
