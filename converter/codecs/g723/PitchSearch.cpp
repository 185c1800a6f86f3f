#include "converter/codecs/g723/PitchSearch.h"

#include <algorithm>
#include <array>

#include "converter/codecs/g723/PitchPredictor.h"

namespace zelmo::g723 {

// With t the target and y[k] the filtered input of tap k, taps g lower the squared error by
//     2 sum g[k] t.y[k]  -  sum sum g[j] g[k] y[j].y[k],
// a sum of terms that are each a factor from the codebook times a factor from the signals.

namespace {

constexpr int kTerms = kPitchTaps + kPitchTaps * (kPitchTaps + 1) / 2;
using Terms = std::array<float, kTerms>;

/// The longest lag that leaves room for the second subframe's offset and for the outer taps.
constexpr int kLongestEstimate = kLongestLag - 5;

template <class Single, class Pair>
Terms CollectTerms(Single single, Pair pair) {
    Terms terms;
    auto next = terms.begin();
    for (int j = 0; j < kPitchTaps; ++j) {
        *next++ = single(j);
        for (int k = 0; k <= j; ++k)
            *next++ = pair(j, k);
    }
    return terms;
}

template <int Entries>
std::array<Terms, Entries> TabulateTerms(bool hasShortLag) {
    std::array<Terms, Entries> table;
    for (int entry = 0; entry < Entries; ++entry) {
        const PitchTaps taps = TapsOf(hasShortLag, entry);
        table[entry] = CollectTerms([&](int k) { return 2 * taps[k]; },
                                    [&](int j, int k) { return (j == k ? -1.0F : -2.0F) * taps[j] * taps[k]; });
    }
    return table;
}

const Terms* CodebookTerms(bool hasShortLag) {
    static const auto kShortLagTerms = TabulateTerms<kShortLagGains>(true);
    static const auto kLongLagTerms = TabulateTerms<kPitchGains>(false);
    return hasShortLag ? kShortLagTerms.data() : kLongLagTerms.data();
}

Terms SignalTerms(const SubframeSamples& target, const ImpulseResponse& response, const PitchSource& source) {
    // Each tap sees what the next one sees, a sample later and with one more sample in front.
    std::array<SubframeSamples, kPitchTaps> filtered;
    filtered.back() = response.Filter(&source[kPitchTaps - 1]);
    for (int k = kPitchTaps - 2; k >= 0; --k) {
        filtered[k][0] = 0;
        std::copy_n(filtered[k + 1].begin(), kSubframeSamples - 1, filtered[k].begin() + 1);
        AddScaled(filtered[k].data(), source[k], response.At(0));
    }
    return CollectTerms([&](int k) { return Dot<kSubframeSamples>(target.data(), filtered[k].data()); },
                        [&](int j, int k) { return Dot<kSubframeSamples>(filtered[j].data(), filtered[k].data()); });
}

}  // namespace

LagRange LagRange::AroundEstimate(int estimatedLag) {
    const int centre = std::clamp(estimatedLag, kShortestLag + 1, kLongestEstimate);
    return {centre - 1, centre + 1, 0};
}

LagRange LagRange::AroundCoded(int halfLag) {
    return {halfLag - 1, halfLag + 2, halfLag};
}

PitchChoice SearchPitch(const SubframeSamples& target, const ImpulseResponse& response, const float* excitation,
                        LagRange lags, GainLimits limits) {
    // Entry 0 of both codebooks predicts nothing.
    PitchChoice best{.lag = lags.first + 1, .gainIndex = 0};
    float bestBenefit = 0;
    for (int lag = lags.first; lag <= lags.last; ++lag) {
        const Terms signal = SignalTerms(target, response, RepeatPast(excitation, lag));
        const bool hasShortLag = (lags.halfLag != 0 ? lags.halfLag : lag) < kLongLag;
        const Terms* codebook = CodebookTerms(hasShortLag);
        const int entries = hasShortLag ? limits.shortLag : limits.longLag;
        for (int entry = 1; entry < entries; ++entry) {
            const float benefit = Dot<kTerms>(signal.data(), codebook[entry].data());
            if (benefit > bestBenefit) {
                bestBenefit = benefit;
                best = {lag, entry};
            }
        }
    }
    return best;
}

}  // namespace zelmo::g723
