#include "media/rtp/SessionOrigin.h"

#include "stack/Text.h"

namespace zelmo {

void SessionOrigin::Stamp(stack::sdp::Session& description) {
    const std::lock_guard lock(mutex_);
    if (last_) {
        description.origin = last_->origin;
        if (description != *last_) {
            const uint64_t version = stack::ParseNumber<uint64_t>(last_->origin.sessionVersion).value_or(0);
            description.origin.sessionVersion = std::to_string(version + 1);
        }
    }
    last_ = description;
}

}  // namespace zelmo
