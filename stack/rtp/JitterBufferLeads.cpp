#include "stack/rtp/JitterBufferLeads.h"

#include <algorithm>

namespace zelmo::stack {

JitterBufferLeads::JitterBufferLeads(int windowFrames) : blockFrames_(std::max(windowFrames / kBlocks, 1)) {
    Restart();
}

void JitterBufferLeads::Restart() {
    least_.fill(kNone);
    blockFor_ = watchedFor_ = 0;
}

void JitterBufferLeads::Note(int64_t lead) {
    least_[block_] = std::min(least_[block_], lead);
}

void JitterBufferLeads::Age() {
    watchedFor_ = std::min(watchedFor_ + 1, blockFrames_ * kBlocks);
    if (++blockFor_ < blockFrames_)
        return;
    blockFor_ = 0;
    block_ = (block_ + 1) % kBlocks;
    least_[block_] = kNone;
}

std::optional<int64_t> JitterBufferLeads::Least() const {
    const int64_t least = *std::ranges::min_element(least_);
    if (watchedFor_ < blockFrames_ * kBlocks || least == kNone)
        return std::nullopt;
    return least;
}

void JitterBufferLeads::Lessen() {
    for (int64_t& lead : least_)
        lead = lead == kNone ? kNone : lead - 1;
}

}  // namespace zelmo::stack
