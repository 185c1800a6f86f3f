#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Frame.h"
#include "converter/codecs/g723/Weighting.h"

namespace zelmo::g723 {

/// The multipulse search at 6.3 kbit/s (G.723.1, 2.15): the pulses that, once filtered, come closest to the target.
/// The frame must have the lag of the subframe's half.
PulseCode SearchPulses(const SubframeSamples& target, const ImpulseResponse& response, const Frame& frame,
                       int subframe);

}  // namespace zelmo::g723
