#pragma once

#include <array>
#include <optional>

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/LinearPrediction.h"

namespace zelmo::g723 {

/// What a SID frame says, before the filter is quantised.
struct NoiseDescription {
    Lpc filter{};
    int levelIndex = 0;
};

/// Discontinuous transmission (G.723.1, A.4): decides when the background noise must be described anew, and how.
class NoiseDescriber {
public:
    /// Called for every frame, speech included.
    void Observe(const Autocorrelation& autocorrelation);

    /// For a frame without voice; nothing when the last description still holds.
    std::optional<NoiseDescription> Describe(bool followsSpeech);

    /// The filter of the three frames before the current one.
    Lpc AverageFilter() const;

private:
    int MeasureLevel(float residualEnergy, bool followsSpeech);

    /// The current frame first.
    std::array<Autocorrelation, 4> autocorrelations_{};
    std::array<float, 3> residualEnergies_{};
    /// How many of the energies belong to this pause.
    int energyCount_ = 0;
    NoiseDescription described_;
};

}  // namespace zelmo::g723
