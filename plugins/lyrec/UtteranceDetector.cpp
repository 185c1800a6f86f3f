#include "plugins/lyrec/UtteranceDetector.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace zelmo::lyrec {

namespace {

constexpr size_t kFrameSamples = 80;
/// Kept from before the first loud frame, because consonants such as "s" and "f" barely rise above the noise.
constexpr size_t kLeadInFrames = 20;
/// Longer than the gaps inside a word.
constexpr int kPauseFrames = 25;
/// Anything shorter is a click.
constexpr int kLeastLoudFrames = 6;
constexpr size_t kLongestUtteranceFrames = 1000;

constexpr double kLeastNoiseLevel = 40;
constexpr double kSpeechToNoise = 3;
// The estimate of the noise sinks quickly and rises slowly, so speech hardly lifts it.
constexpr double kNoiseFall = 0.1;
constexpr double kNoiseRise = 1.01;

}  // namespace

std::optional<Utterance> UtteranceDetector::Add(int16_t sample) {
    samples_.push_back(sample);
    if (samples_.size() % kFrameSamples != 0)
        return std::nullopt;

    if (IsLatestFrameLoud()) {
        ++loudFrames_;
        quietFrames_ = 0;
    } else if (loudFrames_ > 0) {
        ++quietFrames_;
    } else if (samples_.size() > kLeadInFrames * kFrameSamples) {
        samples_.erase(samples_.begin(), samples_.begin() + kFrameSamples);
    }
    const bool ended = quietFrames_ == kPauseFrames || samples_.size() == kLongestUtteranceFrames * kFrameSamples;
    return ended ? Flush() : std::nullopt;
}

std::optional<Utterance> UtteranceDetector::Flush() {
    Utterance utterance = std::exchange(samples_, {});
    quietFrames_ = 0;
    if (std::exchange(loudFrames_, 0) < kLeastLoudFrames)
        return std::nullopt;
    return utterance;
}

bool UtteranceDetector::IsLatestFrameLoud() {
    double energy = 0;
    for (const double sample : std::span(samples_).last(kFrameSamples))
        energy += sample * sample;
    const double level = std::sqrt(energy / kFrameSamples);

    noiseLevel_ = level < noiseLevel_ ? std::lerp(noiseLevel_, level, kNoiseFall) : noiseLevel_ * kNoiseRise;
    noiseLevel_ = std::max(noiseLevel_, kLeastNoiseLevel);
    return level > noiseLevel_ * kSpeechToNoise;
}

}  // namespace zelmo::lyrec
