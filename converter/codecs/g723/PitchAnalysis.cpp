#include "converter/codecs/g723/PitchAnalysis.h"

#include "converter/codecs/g723/Periodicity.h"

namespace zelmo::g723 {

namespace {

/// A much longer lag must be better by 1.25 dB, for it is likely to be a multiple of the pitch.
constexpr float kMultipleHandicap = 0.75F;

/// A subframe counts as harmonic from a prediction gain of 2 dB on.
constexpr float kHarmonicShare = 0.375F;
constexpr float kHarmonicDepth = 0.3125F;

}  // namespace

int EstimateLag(const float* half) {
    int bestLag = kShortestLag;
    float best = 0;
    for (int lag = kShortestLag; lag <= kLongestLag - kLagSpread; ++lag) {
        const float explained = MatchAt<kHalfSamples>(half, lag).Explained();
        const float handicap = lag - bestLag < kShortestLag ? 1 : kMultipleHandicap;
        if (explained * handicap > best) {
            best = explained;
            bestLag = lag;
        }
    }
    return bestLag;
}

SubframeSamples HarmonicFilter::Apply(const float* subframe) const {
    SubframeSamples output;
    for (int i = 0; i < kSubframeSamples; ++i)
        output[i] = subframe[i] - gain * subframe[i - lag];
    return output;
}

HarmonicFilter FitHarmonicFilter(const float* subframe, int estimatedLag) {
    Match best;
    for (int lag = estimatedLag - kLagSpread; lag <= estimatedLag + kLagSpread; ++lag) {
        const Match match = MatchAt<kSubframeSamples>(subframe, lag);
        if (match.Explained() > best.Explained())
            best = match;
    }
    if (best.Explained() <= kHarmonicShare * Energy<kSubframeSamples>(subframe))
        return {};
    return {best.lag, kHarmonicDepth * best.Gain()};
}

}  // namespace zelmo::g723
