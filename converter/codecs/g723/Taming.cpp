#include "converter/codecs/g723/Taming.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "converter/codecs/g723/LineSpectrum.h"

namespace zelmo::g723 {

namespace {

constexpr int kZoneSamples = kSubframeSamples / 2;
constexpr float kFreshError = 3.81464e-6F;
constexpr float kTolerableError = 128;
constexpr float kGreatestError = 256;

/// The entries that cannot amplify, and how many more each unit of tolerable error allows.
constexpr GainLimits kSafeGains{51, 93};
constexpr GainLimits kGainsPerUnit{4, 8};

/// The predictor's gain at the frequency that it amplifies most.
float PeakGain(const PitchTaps& taps) {
    std::array<float, kPitchTaps> powerSeries;
    for (int k = 0; k < kPitchTaps; ++k)
        powerSeries[k] = (k == 0 ? 1.0F : 2.0F) * std::inner_product(taps.begin() + k, taps.end(), taps.begin(), 0.0F);

    // Five taps make a smooth response, which a coarse grid samples well.
    constexpr int kStep = 8;
    const FrequencyGrid& cosines = Cosines();
    float peak = SumCosineSeries(powerSeries, -1);
    for (int i = 0; i < kNyquist; i += kStep)
        peak = std::max(peak, SumCosineSeries(powerSeries, cosines[i]));
    return std::sqrt(peak);
}

}  // namespace

Taming::Taming() {
    errors_.fill(kFreshError);
}

GainLimits Taming::Limits(int firstLag, int lastLag, bool isTone) const {
    const float error = WorstError(firstLag - kPitchTaps / 2 - (kSubframeSamples - 1), lastLag + kPitchTaps / 2);
    const int room = isTone ? 0 : static_cast<int>(std::max(kTolerableError - error, 0.0F));
    return {std::min(kSafeGains.shortLag + room * kGainsPerUnit.shortLag, kShortLagGains),
            std::min(kSafeGains.longLag + room * kGainsPerUnit.longLag, kPitchGains)};
}

void Taming::Update(const PitchPredictor& predictor) {
    const float gain = PeakGain(predictor.taps);
    const auto grown = [&](int nearestAge, int furthestAge) {
        return std::min(kFreshError + gain * WorstError(nearestAge, furthestAge), kGreatestError);
    };
    const int lag = predictor.lag;
    const float firstHalf = grown(lag - kZoneSamples + 1, lag);
    // With a lag below the subframe's length, the second half wraps around to the start of the period.
    const float secondHalf = grown(lag - kSubframeSamples + 1, lag < kSubframeSamples ? lag : lag - kZoneSamples);
    errors_ = {secondHalf, firstHalf, errors_[0], errors_[1], errors_[2]};
}

/// The last sample before the subframe has age 1.
float Taming::WorstError(int nearestAge, int furthestAge) const {
    const auto zone = [&](int age) { return errors_.begin() + (std::max(age, 1) - 1) / kZoneSamples; };
    return *std::max_element(zone(nearestAge), zone(furthestAge) + 1);
}

}  // namespace zelmo::g723
