#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Frame.h"

namespace zelmo::g723 {

/// Stresses the harmonics of a speech frame, by blending each subframe of its excitation with the pitch period before
/// or after it (G.723.1, 3.6).
FrameSamples StressHarmonics(const Frame& frame, const float* excitation);

}  // namespace zelmo::g723
