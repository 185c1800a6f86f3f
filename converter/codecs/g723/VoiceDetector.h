#pragma once

#include <array>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

/// Tells speech from background noise, by what is left of a frame once the noise's spectrum is filtered out of it
/// (G.723.1, A.2).
class VoiceDetector {
public:
    /// Judges by the last three subframes of the newest input.
    bool IsVoice(const float* frame, bool isTone);

    /// The open-loop lags of the frame just judged.
    void NoteLags(const PerHalf<int>& lags);
    /// Learns the spectrum of the noise, unless the input has lately been voiced or a tone.
    void NoteNoiseFilter(const Lpc& lpc);

private:
    bool IsPeriodic() const;
    float ResidualPower(const float* frame) const;
    void TrackNoise(float power);
    bool Prolong(bool isLoud);

    Lpc noiseFilter_{};
    float noisePower_ = 1024;
    float previousPower_ = 1024;
    /// Of the last two frames.
    std::array<int, 2 * kHalves> lags_{1, 1, 60, 60};
    /// The noise estimate may rise only while this is 0.
    int adaptationDelay_ = 0;
    /// Rises with loud frames and falls with quiet ones.
    int burst_ = 0;
    /// The quiet frames that will still count as voice.
    int hangover_ = 3;
};

}  // namespace zelmo::g723
