#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "services/Payload.h"

namespace zelmo {

/// The longest frame period, G.723.1's, in ticks; no pass of the tick works on more audio than that.
inline constexpr int kMaxWindowTicks = 3;
inline constexpr int kMaxWindowSamples = kMaxWindowTicks * kSamplesPerTick;

/// The last 30 ms of a stream. Through it, audio passes between terms that tick at other periods or in other phases.
class AudioRing {
public:
    /// The room for the next frame, which becomes the newest; empty if it would run past the end of the ring.
    std::span<int16_t> Advance(size_t length) {
        if (position_ + length > samples_.size())
            return {};
        const auto frame = std::span(samples_).subspan(position_, length);
        position_ = (position_ + length) % samples_.size();
        return frame;
    }

    void Append(std::span<const int16_t> samples) {
        for (const int16_t sample : samples) {
            samples_[position_] = sample;
            position_ = (position_ + 1) % samples_.size();
        }
    }

    /// Adds as many of the newest samples as there are sums, in the order of time.
    void AddNewestTo(std::span<int32_t> sums) const {
        size_t index = (position_ + samples_.size() - sums.size()) % samples_.size();
        for (int32_t& sum : sums) {
            sum += samples_[index];
            if (++index == samples_.size())
                index = 0;
        }
    }

    /// Leaves the position where it is.
    void Silence() { samples_.fill(0); }

private:
    std::array<int16_t, kMaxWindowSamples> samples_{};
    size_t position_ = 0;
};

}  // namespace zelmo
