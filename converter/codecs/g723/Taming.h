#pragma once

#include <array>

#include "converter/codecs/g723/PitchPredictor.h"

namespace zelmo::g723 {

/// How many entries of each pitch gain codebook the search may use, from the weakest up.
struct GainLimits {
    int shortLag;
    int longLag;
};

/// Keeps the encoder from a long run of pitch gains above 1. Such a run codes a steady tone well, but a decoder that
/// has lost a frame has another past, and would amplify the difference without end.
class Taming {
public:
    Taming();

    /// The limits for a search over the given lags.
    GainLimits Limits(int firstLag, int lastLag, bool isTone) const;
    /// Takes note of the predictor that a subframe used.
    void Update(const PitchPredictor& predictor);

private:
    float WorstError(int nearestAge, int furthestAge) const;

    /// How far an error could have grown in each 30 samples of the past excitation, the latest first.
    std::array<float, 5> errors_{};
};

}  // namespace zelmo::g723
