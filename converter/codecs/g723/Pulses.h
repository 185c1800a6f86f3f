#pragma once

#include <cstdint>

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Frame.h"

namespace zelmo::g723 {

/// The places for pulses on the even or the odd samples of a subframe.
constexpr int kGridSlots = kSubframeSamples / 2;
constexpr int kMostPulses = PulseCount(0);

/// The 6.3 kbit/s pulses of a subframe, with a bit for each slot of the grid.
struct PulsePattern {
    uint32_t occupied = 0;
    uint32_t negative = 0;
};

/// Sets the positions and signs of the code.
void CodePattern(PulsePattern pattern, PulseCode& code);

float PulseAmplitude(int gainIndex);

/// Makes every sample echo at the lag, again and again to the end of the subframe.
void Echo(SubframeSamples& samples, int lag, float gain);

/// The fixed codebook's part of the excitation, at either rate (G.723.1, 2.15 and 2.16).
SubframeSamples DecodePulses(const Frame& frame, int subframe);

}  // namespace zelmo::g723
