#include "stack/audio/DelayBuffer.h"

#include <algorithm>
#include <limits>

namespace zelmo::stack {

namespace {

using namespace std::chrono_literals;

constexpr size_t kSamplesPerMs = 8;
constexpr size_t kFadeOutSamples = 60 * kSamplesPerMs;

size_t CapacityFor(std::chrono::milliseconds maxDelay) {
    constexpr std::chrono::milliseconds kFrameTime = 10ms, kDefault = 400ms, kLongest = 60s;
    return (maxDelay < kFrameTime ? kDefault : std::min(maxDelay, kLongest)).count() * kSamplesPerMs;
}

/// The distance, between the two limits, at which the audio that `at` returns for it is most like `reference`.
template <class At>
size_t BestDistance(std::span<const int16_t> reference, size_t shortest, size_t longest, At at) {
    size_t best = shortest;
    auto leastError = std::numeric_limits<int64_t>::max();
    for (size_t distance = shortest; distance <= longest; ++distance) {
        const int16_t* candidate = at(distance);
        int64_t error = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            error += std::abs(reference[i] - candidate[i]);
        if (error < leastError) {
            leastError = error;
            best = distance;
        }
    }
    return best;
}

/// Makes the start of `to` begin as `from` and glide into what it was.
void CrossFade(std::span<const int16_t> from, int16_t* to) {
    const int length = static_cast<int>(from.size());
    for (int i = 0; i < length; ++i)
        to[i] = static_cast<int16_t>((from[i] * (length - i) + to[i] * i) / length);
}

}  // namespace

DelayBuffer::DelayBuffer(std::chrono::milliseconds maxDelay) : capacity_(CapacityFor(maxDelay)) {
    waiting_.reserve(capacity_ + kFrameSamples);
    period_.reserve(kMaxPeriod);
}

void DelayBuffer::Put(const PcmFrame& frame) {
    std::lock_guard lock(mutex_);
    waiting_.insert(waiting_.end(), frame.begin(), frame.end());
    if (waiting_.size() > capacity_)
        Shrink();
}

PcmFrame DelayBuffer::Get() {
    std::lock_guard lock(mutex_);
    PcmFrame frame;
    if (waiting_.size() < kFrameSamples) {
        if (period_.empty())
            BeginConcealment();
        Conceal(frame);
    } else {
        std::copy_n(waiting_.begin(), kFrameSamples, frame.begin());
        waiting_.erase(waiting_.begin(), waiting_.begin() + kFrameSamples);
        if (!period_.empty()) {
            std::array<int16_t, kOverlap> concealment;
            Conceal(concealment);
            CrossFade(concealment, frame.data());
            period_.clear();
        }
    }
    std::ranges::copy(frame, std::shift_left(history_.begin(), history_.end(), kFrameSamples));
    return frame;
}

void DelayBuffer::Shrink() {
    const size_t excess = waiting_.size() - capacity_;
    const size_t longest = std::min(excess + kMaxPeriod, waiting_.size() - kOverlap);
    const std::span<const int16_t> oldest(waiting_.data(), kOverlap);
    const size_t cut =
        BestDistance(oldest, std::max(excess, kOverlap), longest, [&](size_t distance) { return &waiting_[distance]; });
    CrossFade(oldest, &waiting_[cut]);
    waiting_.erase(waiting_.begin(), waiting_.begin() + cut);
}

void DelayBuffer::BeginConcealment() {
    const auto latest = std::span<const int16_t>(history_).last(kOverlap);
    const size_t length =
        BestDistance(latest, kMinPeriod, kMaxPeriod, [&](size_t distance) { return latest.data() - distance; });
    period_.assign(history_.end() - length, history_.end());

    // The period was preceded by another sample than the one it will now follow: spread that step over its start.
    const auto step = static_cast<float>(history_.back() - *(history_.end() - length - 1));
    for (size_t i = 0; i < kMinPeriod; ++i)
        period_[i] += step * static_cast<float>(kMinPeriod - 1 - i) / kMinPeriod;
    concealedSamples_ = 0;
}

void DelayBuffer::Conceal(std::span<int16_t> samples) {
    for (int16_t& sample : samples) {
        const float gain = static_cast<float>(kFadeOutSamples - concealedSamples_) / kFadeOutSamples;
        const float value = gain * period_[concealedSamples_ % period_.size()];
        sample = static_cast<int16_t>(std::clamp<float>(value, INT16_MIN, INT16_MAX));
        concealedSamples_ = std::min(concealedSamples_ + 1, kFadeOutSamples);
    }
}

}  // namespace zelmo::stack
