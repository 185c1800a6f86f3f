#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zelmo {

/// Changes the pitch of G.711 audio. It takes the stretch between the peaks of two successive frames for a period of
/// the voice, and fills each frame with resampled copies of it. One thread at a time may use it.
class VoiceProcessor {
public:
    explicit VoiceProcessor(double factor) { SetFactor(factor); }

    /// Above 1 lowers the voice, below 1 raises it. Held within 0 to 3.
    void SetFactor(double factor);

    /// Rewrites a 10 ms frame; an empty one still counts as time. Other payload types are left alone.
    void Process(std::span<uint8_t> frame, int payloadType);

private:
    static constexpr size_t kFrameSamples = 80;
    static constexpr size_t kHistorySamples = 2 * kFrameSamples;
    static constexpr int kMaxFactor = 3;

    void FindPeriod();
    void FillOutput();
    void ResamplePeriod();

    double factor_ = 1;
    std::array<int16_t, kHistorySamples> history_{};
    size_t writePosition_ = 0;
    size_t lastMark_ = 0;
    std::array<int16_t, kHistorySamples> period_{};
    size_t periodLength_ = 0;
    std::array<int16_t, kMaxFactor * kHistorySamples> resampled_{};
    size_t resampledLength_ = 0;
    size_t readPosition_ = 0;
    std::array<int16_t, kFrameSamples> output_{};
};

}  // namespace zelmo
