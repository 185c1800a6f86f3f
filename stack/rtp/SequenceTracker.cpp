#include "stack/rtp/SequenceTracker.h"

namespace zelmo::stack {
namespace {

constexpr int kMaxDropout = 3000;
constexpr int kMaxMisorder = 100;

}  // namespace

Arrival SequenceTracker::Track(const RtpHeader& header) {
    if (header.ssrc != source_)
        return Start(header);

    const int step = static_cast<int16_t>(header.sequence - highest_);
    if (step >= kMaxDropout || step < -kMaxMisorder) {
        if (header.sequence == afterStray_)
            return Start(header);
        afterStray_ = header.sequence + 1;
        return Arrival::Stray;
    }

    ++received_;
    if (step <= 0)
        return Arrival::Late;
    highest_ += step;
    afterStray_.reset();
    return step == 1 ? Arrival::InOrder : Arrival::AfterGap;
}

Arrival SequenceTracker::Start(const RtpHeader& header) {
    source_ = header.ssrc;
    first_ = highest_ = header.sequence;
    received_ = 1;
    afterStray_.reset();
    return Arrival::First;
}

}  // namespace zelmo::stack
