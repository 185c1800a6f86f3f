#pragma once

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

// Both analyses work on weighted speech with kLongestLag samples of its past.

/// The open-loop pitch lag of half a frame (G.723.1, 2.9).
int EstimateLag(const float* half);

/// 1 - gain z^-lag, which moves coding noise under the harmonics of voiced speech (G.723.1, 2.11).
struct HarmonicFilter {
    int lag = 0;
    float gain = 0;

    SubframeSamples Apply(const float* subframe) const;
};

HarmonicFilter FitHarmonicFilter(const float* subframe, int estimatedLag);

}  // namespace zelmo::g723
