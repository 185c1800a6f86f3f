#pragma once

#include <array>

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/PitchAnalysis.h"
#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

/// The formant weighting filter (G.723.1, 2.8): the encoder measures its error behind it, so that most of the error
/// lies where the speech masks it. Filters one subframe, with memories as in Filters.h.
void WeightFormants(const Lpc& lpc, const float* speech, float* weighted);

/// What stands between one subframe's excitation and the error that the encoder measures.
struct SubframeFilters {
    Lpc synthesis;
    Lpc weighting;
    HarmonicFilter harmonic{};
};

/// A filter's response to a unit pulse, cut off at the end of the subframe.
class ImpulseResponse {
public:
    explicit ImpulseResponse(const SubframeSamples& samples);

    /// A subframe of the response to a pulse at the given position.
    const float* At(int position) const { return padded_.data() + kSubframeSamples - position; }
    SubframeSamples Filter(const float* subframe) const;

private:
    std::array<float, 2 * kSubframeSamples> padded_{};
};

/// The encoder's model of what the decoder will play, after weighting (G.723.1, 2.12, 2.13 and 2.19).
class WeightedSynthesis {
public:
    static ImpulseResponse ResponseOf(const SubframeFilters& filters);

    /// What the past excitation alone would make of the next subframe.
    SubframeSamples Ringing(const SubframeFilters& filters);
    /// Moves on by a subframe.
    void Feed(const SubframeFilters& filters, const float* excitation);

private:
    SubframeSamples Try(const SubframeFilters& filters, const float* excitation);

    Signal<kOrder, kSubframeSamples> speech_;
    Signal<kLongestLag, kSubframeSamples> weighted_;
};

}  // namespace zelmo::g723
