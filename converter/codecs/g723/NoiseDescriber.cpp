#include "converter/codecs/g723/NoiseDescriber.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "converter/codecs/g723/ComfortNoise.h"

namespace zelmo::g723 {

namespace {

/// A filter still fits while it leaves no more than this multiple of the least possible residual.
constexpr float kTolerableResidual = 1.2136F;
constexpr int kTolerableLevelSteps = 3;

/// From the residual energy of a frame's four analysis windows to the power of one sample.
constexpr float kWindowCorrection = 2.70375F;
constexpr float kPowerPerEnergy = kWindowCorrection * kWindowCorrection / (8 * kFrameSamples);

template <class T, size_t Size>
void PushFront(std::array<T, Size>& history, const T& latest) {
    std::shift_right(history.begin(), history.end(), 1);
    history.front() = latest;
}

}  // namespace

void NoiseDescriber::Observe(const Autocorrelation& autocorrelation) {
    PushFront(autocorrelations_, autocorrelation);
}

std::optional<NoiseDescription> NoiseDescriber::Describe(bool followsSpeech) {
    const Prediction current = SolvePrediction(autocorrelations_.front());
    const auto fits = [&](const Lpc& filter) {
        return ResidualEnergy(filter, autocorrelations_.front()) <= kTolerableResidual * current.residualEnergy;
    };
    const int levelIndex = MeasureLevel(current.residualEnergy, followsSpeech);
    if (!followsSpeech && fits(described_.filter) &&
        std::abs(levelIndex - described_.levelIndex) <= kTolerableLevelSteps)
        return std::nullopt;

    // The average is the steadier estimate, unless the noise is changing.
    const Lpc average = AverageFilter();
    described_ = {fits(average) ? average : current.lpc, levelIndex};
    return described_;
}

Lpc NoiseDescriber::AverageFilter() const {
    Autocorrelation sum{};
    for (size_t age = 1; age < autocorrelations_.size(); ++age)
        Accumulate(sum, autocorrelations_[age]);
    return SolvePrediction(sum).lpc;
}

int NoiseDescriber::MeasureLevel(float residualEnergy, bool followsSpeech) {
    PushFront(residualEnergies_, residualEnergy);
    energyCount_ = followsSpeech ? 1 : std::min<int>(energyCount_ + 1, residualEnergies_.size());
    const float sum = std::accumulate(residualEnergies_.begin(), residualEnergies_.begin() + energyCount_, 0.0F);
    return QuantizeNoiseLevel(kPowerPerEnergy * sum / static_cast<float>(energyCount_));
}

}  // namespace zelmo::g723
