/*
 * Rebuilds a subframe of excitation as the pitch prediction from past samples plus the decoded
 * pulses. Subframes must be built in order, and each is saturated before the next one predicts
 * from it.
 */
#include "converter/codecs/g723/Excitation.h"

#include <cstdint>

#include "converter/codecs/g723/PitchPredictor.h"
#include "converter/codecs/g723/Pulses.h"

namespace zelmo::g723 {

void SaturateExcitation(float* subframe) {
    Confine(subframe, INT16_MIN, INT16_MAX);
}

void DecodeExcitation(const Frame& frame, int subframe, Excitation& excitation) {
    float* samples = excitation.Block() + subframe * kSubframeSamples;
    const SubframeSamples predicted = PitchPredictor::Of(frame, subframe).Predict(samples);
    const SubframeSamples pulses = DecodePulses(frame, subframe);
    for (int i = 0; i < kSubframeSamples; ++i)
        samples[i] = predicted[i] + pulses[i];
    SaturateExcitation(samples);
}

}  // namespace zelmo::g723
