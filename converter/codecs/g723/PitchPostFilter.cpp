/*
 * Strengthens the pitch of decoded speech by adding to each subframe a scaled copy of its best
 * match one lag earlier or later, then restoring the subframe's energy. Subframes without a good
 * enough match pass through unchanged.
 */
#include "converter/codecs/g723/PitchPostFilter.h"

#include <algorithm>
#include <cmath>

#include "converter/codecs/g723/Periodicity.h"

namespace zelmo::g723 {

namespace {

constexpr float kHighRateDepth = 0.1875F;
constexpr float kLowRateDepth = 0.25F;
/// Blending begins at a prediction gain of 1.25 dB.
constexpr float kHarmonicShare = 0.25F;

/// Room is the number of samples that the frame has after the subframe.
Match BestNeighbour(const float* subframe, int lag, int room) {
    const Match earlier = StrongestMatch<kSubframeSamples>(subframe, lag - kLagSpread, lag + kLagSpread);
    // Later stretches have negative lags and must end within the frame. A lag of 40 with ample
    // room gives -43 to -37; in the last subframe room is 0, the range is empty and the earlier
    // match is left.
    const Match later = StrongestMatch<kSubframeSamples>(subframe, -std::min(lag + kLagSpread, room), kLagSpread - lag);
    return earlier.Explained() > later.Explained() ? earlier : later;
}

void Blend(const float* subframe, const Match& match, float depth, float* output) {
    const float energy = Energy<kSubframeSamples>(subframe);
    // Silence also ends here, as 0 <= 0, which keeps the division below from meeting a zero
    // energy.
    if (match.Explained() <= kHarmonicShare * energy) {
        std::copy_n(subframe, kSubframeSamples, output);
        return;
    }
    const float gain = depth * match.Gain();
    const float scale = std::sqrt(energy / (energy + 2 * gain * match.correlation + gain * gain * match.energy));
    for (int i = 0; i < kSubframeSamples; ++i)
        output[i] = scale * (subframe[i] + gain * subframe[i - match.lag]);
}

}  // namespace

FrameSamples StressHarmonics(const Frame& frame, const float* excitation) {
    const float depth = frame.type == FrameType::HighRate ? kHighRateDepth : kLowRateDepth;
    // A separate output keeps every subframe's neighbours unfiltered.
    FrameSamples output;
    for (int i = 0; i < kSubframes; ++i) {
        const int start = i * kSubframeSamples;
        const Match match =
            BestNeighbour(excitation + start, frame.HalfLag(i), kFrameSamples - kSubframeSamples - start);
        Blend(excitation + start, match, depth, &output[start]);
    }
    return output;
}

}  // namespace zelmo::g723
