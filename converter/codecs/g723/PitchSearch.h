#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Taming.h"
#include "converter/codecs/g723/Weighting.h"

namespace zelmo::g723 {

/// The lags that a subframe may use.
struct LagRange {
    int first;
    int last;
    /// The lag already coded for this half of the frame, which picks the gain codebook; 0 while there is none.
    int halfLag;

    /// For the first subframe of a half.
    static LagRange AroundEstimate(int estimatedLag);
    /// For the second.
    static LagRange AroundCoded(int halfLag);
};

struct PitchChoice {
    int lag;
    int gainIndex;
};

/// The closed-loop search (G.723.1, 2.14): the predictor whose output, once filtered, comes closest to the target.
PitchChoice SearchPitch(const SubframeSamples& target, const ImpulseResponse& response, const float* excitation,
                        LagRange lags, GainLimits limits);

}  // namespace zelmo::g723
