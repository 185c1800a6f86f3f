#pragma once

#include <array>

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Frame.h"

namespace zelmo::g723 {

using PitchTaps = std::array<float, kPitchTaps>;

/// An entry of the codebook for short lags or of the one for all others.
PitchTaps TapsOf(bool hasShortLag, int gainIndex);

/// What the taps of a predictor run over: tap k sees a subframe that begins at sample k.
using PitchSource = std::array<float, kSubframeSamples + kPitchTaps - 1>;

/// The excitation one lag before the given subframe, repeated where the lag is shorter than the subframe.
PitchSource RepeatPast(const float* excitation, int lag);

/// The adaptive codebook (G.723.1, 2.14): predicts a subframe of excitation from the excitation a pitch period earlier.
struct PitchPredictor {
    int lag = 0;
    PitchTaps taps{};

    static PitchPredictor Of(const Frame& frame, int subframe);
    /// Reads only what lies before the subframe.
    SubframeSamples Predict(const float* excitation) const;
};

}  // namespace zelmo::g723
