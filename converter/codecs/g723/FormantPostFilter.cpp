/*
 * Sharpens the formants of decoded speech, undoes the spectral tilt this brings, and scales the
 * result back to the energy of the input. The tilt, the gain and the filter's past carry over
 * between subframes, so these must come in order.
 */
#include "converter/codecs/g723/FormantPostFilter.h"

#include <cmath>

#include "converter/codecs/g723/Filters.h"

namespace zelmo::g723 {

namespace {

constexpr float kZeroFactor = 0.65F;
constexpr float kPoleFactor = 0.75F;
constexpr float kTiltSmoothing = 0.25F;
constexpr float kTiltCompensation = 0.25F;
constexpr float kGainSmoothing = 1.0F / 16;
constexpr float kOutputGain = 1 + kGainSmoothing;

}  // namespace

void FormantPostFilter::Apply(const Lpc& lpc, const float* speech, float* output) {
    float* stressed = stressed_.Block();
    ReshapeFormants(lpc, kZeroFactor, kPoleFactor, speech, stressed);

    // Stressing the formants also tilts the spectrum further the way it leans.
    const float energy = Energy<kSubframeSamples>(speech);
    // Takes out the pair that straddles the subframe's start, leaving only products within it, as
    // the energy has.
    const float correlation = Dot<kSubframeSamples>(speech, speech - 1) - speech[0] * speech[-1];
    tilt_ = FlushTiny(tilt_ + kTiltSmoothing * ((energy > 0 ? correlation / energy : 0) - tilt_));
    const float compensation = kTiltCompensation * tilt_;
    for (int i = 0; i < kSubframeSamples; ++i)
        output[i] = stressed[i] - compensation * stressed[i - 1];
    // After the loop above, which reads stressed[-1].
    stressed_.Advance();

    RestoreLevel(energy, output);
}

void FormantPostFilter::RestoreLevel(float wantedEnergy, float* subframe) {
    const float energy = Energy<kSubframeSamples>(subframe);
    // Silence on either side gives a gain of 1 instead of a division by zero.
    const float wantedGain = wantedEnergy > 0 && energy > 0 ? std::sqrt(wantedEnergy / energy) : 1;
    float excess = FlushTiny(gain_ - wantedGain);
    for (int i = 0; i < kSubframeSamples; ++i) {
        // The gain glides to the wanted one without a jump; after 60 samples about 2% of the
        // difference is left.
        excess *= 1 - kGainSmoothing;
        subframe[i] *= kOutputGain * (wantedGain + excess);
    }
    gain_ = wantedGain + excess;
}

}  // namespace zelmo::g723
