#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

/// Deepens the valleys between the formants, where coding noise is heard, at an unchanged level (G.723.1, 3.8, 3.9).
class FormantPostFilter {
public:
    /// Filters a subframe of speech that has its kOrder past samples before it.
    void Apply(const Lpc& lpc, const float* speech, float* output);

private:
    void RestoreLevel(float wantedEnergy, float* subframe);

    Signal<kOrder, kSubframeSamples> stressed_;
    /// The smoothed correlation of neighbouring speech samples.
    float tilt_ = 0;
    float gain_ = 1;
};

}  // namespace zelmo::g723
