#pragma once

#include <array>
#include <bitset>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

/// Lags 0 to kOrder.
using Autocorrelation = std::array<float, kOrder + 1>;

void Accumulate(Autocorrelation& sum, const Autocorrelation& term);

/// The best predictor for a signal.
struct Prediction {
    Lpc lpc{};
    float residualEnergy = 0;
    /// The second reflection coefficient, which is near 1 for a pure tone.
    float resonance = 0;
};

/// The Levinson-Durbin recursion.
Prediction SolvePrediction(const Autocorrelation& autocorrelation);

/// The energy that A(z) leaves of a signal.
float ResidualEnergy(const Lpc& lpc, const Autocorrelation& autocorrelation);

/// The analysis window reaches this far beyond each end of its subframe, which delays the coded speech as much.
constexpr int kLookAhead = kSubframeSamples;

struct SpectrumAnalysis {
    PerSubframe<Lpc> filters{};
    /// The sum over the subframes.
    Autocorrelation autocorrelation{};
    /// Whether the input has been a pure tone for a while.
    bool isTone = false;
};

/// Finds the spectral envelope of each subframe (G.723.1, 2.4).
class SpectrumAnalyzer {
public:
    /// Reads kLookAhead samples before and after the frame.
    SpectrumAnalysis Analyze(const float* frame);

private:
    /// Which of the latest subframes looked like a tone.
    std::bitset<15> resonant_;
};

}  // namespace zelmo::g723
