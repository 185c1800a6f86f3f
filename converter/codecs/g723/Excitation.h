#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Frame.h"
#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

/// What drives the synthesis filter. The encoder and the decoder build it alike, for each predicts it from its past.
using Excitation = Signal<kLongestLag, kFrameSamples>;

/// Saturates a subframe of excitation to the range of 16 bits.
void SaturateExcitation(float* subframe);

/// Builds one subframe of a speech frame, after those before it (G.723.1, 2.17 and 2.18).
void DecodeExcitation(const Frame& frame, int subframe, Excitation& excitation);

}  // namespace zelmo::g723
