/*
 * Runs an excitation through synthesis, formant weighting and harmonic filter, all by way of Try.
 * Try overwrites the current blocks but leaves the past as it was, so Ringing can be called
 * without disturbing the state, and only Feed advances it.
 */
#include "converter/codecs/g723/Weighting.h"

#include <algorithm>

#include "converter/codecs/g723/Filters.h"

namespace zelmo::g723 {

void WeightFormants(const Lpc& lpc, const float* speech, float* weighted) {
    constexpr float kZeroFactor = 0.9F;
    constexpr float kPoleFactor = 0.5F;
    ReshapeFormants(lpc, kZeroFactor, kPoleFactor, speech, weighted);
}

ImpulseResponse::ImpulseResponse(const SubframeSamples& samples) {
    // The zeros left in front let At(i) begin i samples early, which delays the response by i
    // without a copy.
    std::ranges::copy(samples, padded_.begin() + kSubframeSamples);
}

SubframeSamples ImpulseResponse::Filter(const float* subframe) const {
    SubframeSamples output{};
    for (int i = 0; i < kSubframeSamples; ++i)
        AddScaled(output.data(), subframe[i], At(i));
    return output;
}

ImpulseResponse WeightedSynthesis::ResponseOf(const SubframeFilters& filters) {
    constexpr SubframeSamples kPulse{1};
    // A new object has an all-zero past, so nothing but the pulse shows in the output.
    return ImpulseResponse(WeightedSynthesis().Try(filters, kPulse.data()));
}

SubframeSamples WeightedSynthesis::Ringing(const SubframeFilters& filters) {
    constexpr SubframeSamples kSilence{};
    return Try(filters, kSilence.data());
}

void WeightedSynthesis::Feed(const SubframeFilters& filters, const float* excitation) {
    Try(filters, excitation);
    speech_.Advance();
    weighted_.Advance();
}

SubframeSamples WeightedSynthesis::Try(const SubframeFilters& filters, const float* excitation) {
    ApplyPoles(filters.synthesis, excitation, speech_.Block());
    WeightFormants(filters.weighting, speech_.Block(), weighted_.Block());
    return filters.harmonic.Apply(weighted_.Block());
}

}  // namespace zelmo::g723
