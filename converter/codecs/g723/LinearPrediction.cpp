/*
 * Finds, for each subframe, the filter that best predicts a sample from those before it. Analyze
 * windows the signal around the subframe, reduces it to correlations by lag and lets
 * SolvePrediction turn these into coefficients, while summing the correlations over the frame. The
 * analyzer's one piece of state is a history of tone verdicts that carries over between frames, so
 * an instance must see the frames of one signal in order.
 */
#include "converter/codecs/g723/LinearPrediction.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "converter/codecs/g723/Signal.h"
#include "converter/codecs/g723/Tables.h"

namespace zelmo::g723 {

namespace {

constexpr int kWindowSamples = kSubframeSamples + 2 * kLookAhead;
/// A noise floor of -30 dB keeps the equations well conditioned.
constexpr float kWhiteNoiseCorrection = 1025.0F / 1024;
constexpr float kToneResonance = 0.95F;
constexpr size_t kToneSubframes = 14;

using Window = std::array<float, kWindowSamples>;

Window HammingWindow() {
    Window window;
    for (int i = 0; i < kWindowSamples; ++i)
        window[i] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kWindowSamples - 1));
    return window;
}

Autocorrelation Autocorrelate(const float* samples) {
    static const Window kWindow = HammingWindow();
    // The kOrder zeros at the end let the product at every lag run over the full window length
    // without reading past the array.
    std::array<float, kWindowSamples + kOrder> windowed{};
    for (int i = 0; i < kWindowSamples; ++i)
        windowed[i] = samples[i] * kWindow[i];

    Autocorrelation result;
    for (int lag = 0; lag <= kOrder; ++lag) {
        const float weight = lag == 0 ? kWhiteNoiseCorrection : kLagWindow[lag - 1] * kLagWindowUnit;
        result[lag] = weight * Dot<kWindowSamples>(windowed.data(), windowed.data() + lag);
    }
    return result;
}

}  // namespace

void Accumulate(Autocorrelation& sum, const Autocorrelation& term) {
    AddScaled<kOrder + 1>(sum.data(), 1, term.data());
}

Prediction SolvePrediction(const Autocorrelation& autocorrelation) {
    Prediction result{.residualEnergy = autocorrelation[0]};
    for (int order = 0; order < kOrder; ++order) {
        float unexplained = autocorrelation[order + 1];
        for (int k = 0; k < order; ++k)
            unexplained -= result.lpc[k] * autocorrelation[order - k];
        // Silence, or a step that would make the filter unstable.
        if (std::abs(unexplained) >= result.residualEnergy)
            break;

        // The check above keeps this below 1 in magnitude, so the residual energy stays positive.
        // Correlations of 1 and 0.5 at lags 0 and 1 give a reflection of 0.5 and leave 0.75.
        const float reflection = unexplained / result.residualEnergy;
        // The update reads the lower-order coefficients in mirrored order, so it needs a copy that
        // the loop doesn't overwrite.
        const Lpc lower = result.lpc;
        for (int k = 0; k < order; ++k)
            result.lpc[k] -= reflection * lower[order - 1 - k];
        result.lpc[order] = reflection;
        result.residualEnergy -= reflection * unexplained;
        if (order == 1)
            result.resonance = -reflection;
    }
    return result;
}

float ResidualEnergy(const Lpc& lpc, const Autocorrelation& autocorrelation) {
    // These are the coefficients of -A(z); the sign cancels, since only products of two taps
    // count.
    std::array<double, kOrder + 1> taps{-1};
    std::ranges::copy(lpc, taps.begin() + 1);
    double energy = 0;
    for (int lag = 0; lag <= kOrder; ++lag) {
        const double overlap = std::inner_product(taps.begin() + lag, taps.end(), taps.begin(), 0.0);
        energy += (lag == 0 ? 1 : 2) * overlap * autocorrelation[lag];
    }
    return static_cast<float>(energy);
}

SpectrumAnalysis SpectrumAnalyzer::Analyze(const float* frame) {
    SpectrumAnalysis analysis;
    for (int i = 0; i < kSubframes; ++i) {
        const Autocorrelation autocorrelation = Autocorrelate(frame + i * kSubframeSamples - kLookAhead);
        const Prediction prediction = SolvePrediction(autocorrelation);
        analysis.filters[i] = prediction.lpc;
        Accumulate(analysis.autocorrelation, autocorrelation);
        resonant_ <<= 1;
        resonant_[0] = prediction.resonance > kToneResonance;
    }
    // One miss among the latest 15 subframes is tolerated.
    analysis.isTone = resonant_.count() >= kToneSubframes;
    return analysis;
}

}  // namespace zelmo::g723
