#include "converter/codecs/g723/VoiceDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "converter/codecs/g723/Filters.h"
#include "converter/codecs/g723/Periodicity.h"
#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

namespace {

constexpr int kLongestAdaptationDelay = 6;
constexpr int kLagMultiples = 8;

constexpr float kLowestNoisePower = 128;
constexpr float kHighestNoisePower = 131071;
constexpr float kNoiseRise = 1 + 1.0F / 32;
constexpr float kNoiseDecay = 1 - 1.0F / 2048;

constexpr int kBurstOfSpeech = 2;
constexpr int kLongestBurst = 3;
constexpr int kHangoverFrames = 6;

/// How far voice stands above the noise: 7 dB over the faintest, and 0.5 dB less for each doubling, down to 3.5 dB.
float Margin(float noisePower) {
    const float decibels = std::max(7 - 0.5F * std::log2(noisePower / kLowestNoisePower), 3.5F);
    return std::pow(10.0F, decibels / 10);
}

}  // namespace

bool VoiceDetector::IsVoice(const float* frame, bool isTone) {
    adaptationDelay_ = std::clamp(adaptationDelay_ + (isTone || IsPeriodic() ? 2 : -1), 0, kLongestAdaptationDelay);
    const float power = ResidualPower(frame);
    TrackNoise(power);
    return Prolong(power >= noisePower_ * Margin(noisePower_));
}

void VoiceDetector::NoteLags(const PerHalf<int>& lags) {
    lags_ = {lags_[2], lags_[3], lags[0], lags[1]};
}

void VoiceDetector::NoteNoiseFilter(const Lpc& lpc) {
    if (adaptationDelay_ == 0)
        noiseFilter_ = lpc;
}

/// Whether the recent lags are all near multiples of the shortest.
bool VoiceDetector::IsPeriodic() const {
    const int shortest = std::ranges::min(lags_);
    return std::ranges::all_of(lags_, [&](int lag) {
        const int multiple = std::min((lag + shortest / 2) / shortest, kLagMultiples);
        return std::abs(lag - multiple * shortest) <= kLagSpread;
    });
}

/// Half the mean square, which is the scale of the Recommendation's limits.
float VoiceDetector::ResidualPower(const float* frame) const {
    float energy = 0;
    for (int start = kSubframeSamples; start < kFrameSamples; start += kSubframeSamples) {
        SubframeSamples residual;
        ApplyZeros(noiseFilter_, frame + start, residual.data());
        energy += Energy<kSubframeSamples>(residual.data());
    }
    return energy / (2 * (kFrameSamples - kSubframeSamples));
}

/// The estimate falls quickly and rises slowly, so it follows the quietest frames.
void VoiceDetector::TrackNoise(float power) {
    if (noisePower_ > previousPower_)
        noisePower_ = 0.25F * noisePower_ + 0.75F * previousPower_;
    noisePower_ *= adaptationDelay_ == 0 ? kNoiseRise : kNoiseDecay;
    noisePower_ = std::clamp(noisePower_, kLowestNoisePower, kHighestNoisePower);
    previousPower_ = power;
}

/// Keeps the quiet ends of words.
bool VoiceDetector::Prolong(bool isLoud) {
    burst_ = std::clamp(burst_ + (isLoud ? 1 : -1), 0, kLongestBurst);
    if (burst_ >= kBurstOfSpeech)
        hangover_ = kHangoverFrames;
    else if (isLoud)
        ++hangover_;
    if (hangover_ == 0)
        return false;
    if (burst_ == 0)
        --hangover_;
    return true;
}

}  // namespace zelmo::g723
