/*
 * Bridges lost speech frames from what the last good one left behind. Remember classes that frame
 * as voiced or unvoiced and resets the count of losses; Conceal then repeats the last pitch period
 * or makes noise, fading by a quarter with each lost frame.
 */
#include "converter/codecs/g723/Concealment.h"

#include <algorithm>

#include "converter/codecs/g723/Periodicity.h"
#include "converter/codecs/g723/Tables.h"

namespace zelmo::g723 {

namespace {

constexpr int kConcealedFrames = 2;
constexpr float kFade = 0.75F;
/// A frame counts as voiced from a prediction gain of 0.58 dB on.
constexpr float kVoicedShare = 0.125F;

}  // namespace

void Concealment::Remember(const Frame& frame, const float* excitation) {
    const float* lastHalf = excitation + kHalfSamples;
    const Match match = StrongestMatch<kHalfSamples>(lastHalf, frame.lags[1] - kLagSpread, frame.lags[1] + kLagSpread);
    // The comparison is strict, so a silent half counts as unvoiced.
    lag_ = match.Explained() > kVoicedShare * Energy<kHalfSamples>(lastHalf) ? match.lag : 0;
    noiseAmplitude_ = kPulseGainLevels[(frame.pulses[2].gainIndex + frame.pulses[3].gainIndex) / 2];
    lostFrames_ = 0;
}

FrameSamples Concealment::Conceal(Excitation& excitation) {
    FrameSamples heard{};
    float* samples = excitation.Block();
    // In the unvoiced case these zeros stay, so the noise is heard but never predicted from.
    std::fill_n(samples, kFrameSamples, 0.0F);
    if (lostFrames_ == kConcealedFrames)
        return heard;

    ++lostFrames_;
    noiseAmplitude_ *= kFade;
    for (int i = 0; i < kFrameSamples; ++i) {
        // The index is always negative, so one period from before the block is repeated: with a
        // lag of 50, sample 120 copies sample -30.
        if (lag_ != 0)
            heard[i] = samples[i] = kFade * samples[i % lag_ - lag_];
        else
            heard[i] = noiseAmplitude_ * random_.Sample();
    }
    return heard;
}

}  // namespace zelmo::g723
