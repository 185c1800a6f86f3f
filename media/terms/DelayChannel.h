#pragma once

#include <vector>

#include "media/engine/AudioRing.h"
#include "media/engine/TermObject.h"

namespace zelmo {

/// A test term that plays back what it hears, later and louder or softer. The host's calls hold the write lock.
class DelayChannel final : public TermObject<IDelayChannel> {
public:
    explicit DelayChannel(std::string name) : TermObject("DelayChannel", std::move(name)) {}

    HRESULT get_delay(long* milliseconds) override;
    HRESULT put_delay(long milliseconds) override;
    HRESULT get_gain(double* gain) override;
    HRESULT put_gain(double gain) override;

    bool PutFrame(const MediaFrame& frame) override;
    bool GetFrame(MediaFrame& frame) override;

private:
    static constexpr long kSamplesPerMs = kSampleRate / 1000;
    static constexpr long kMaxDelayMs = 10'000;
    /// The longest delay, and the frames that wait to be played.
    static constexpr long kRingSize = kMaxDelayMs * kSamplesPerMs + kMaxWindowSamples;

    std::vector<uint8_t> ring_ = std::vector<uint8_t>(kRingSize, kALaw.Silence());
    long writePosition_ = 0;
    /// Heard and not yet played. The audio of a source with 30 ms frames comes three frames at a time.
    long backlog_ = 0;
    long delayMs_ = 0;
    double gain_ = 1;
    G711Frame frameBuffer_{};
};

}  // namespace zelmo
