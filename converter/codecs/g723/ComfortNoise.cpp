/*
 * Builds the excitation of a pause from random numbers: pitch predictors carry on the past
 * excitation, then pulses bring each half of the frame to a wanted level. SetLevel has to come
 * before Generate, which moves gradually to that level while the noise runs. Encoder and decoder
 * both run this code and must arrive at the same samples, so the number and order of the random
 * draws are part of the format. Stop restarts the random sequence, which puts both sides in step
 * for the next pause.
 */
#include "converter/codecs/g723/ComfortNoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "converter/codecs/g723/Pulses.h"

namespace zelmo::g723 {

namespace {

constexpr int kLevels = 64;
constexpr float kLevelSmoothing = 1.0F / 8;

constexpr int kShortestNoiseLag = 123;
constexpr PerHalf<int> kNoiseLagChoices{21, 19};
// With the draws above, the lags run from 122 to 143.
constexpr PerSubframe<int> kNoiseLagOffsets{0, -1, 0, 2};
constexpr int kNoiseGainChoices = 50;

constexpr int kPulsesPerHalf = PulseCount(0) + PulseCount(1);
constexpr float kGreatestAmplitude = 5000;

struct Pulse {
    /// Within the half.
    int position;
    float sign;
};
using HalfPulses = std::array<Pulse, kPulsesPerHalf>;

/// 16 steps of 2, 16 steps of 4, then steps of 8.
float LevelOf(int index) {
    // Index 16 gives 32, index 32 gives 96, and the last index, 63, gives 344.
    return static_cast<float>(2 * index + 2 * std::max(index - 16, 0) + 4 * std::max(index - 32, 0));
}

PerSubframe<PitchPredictor> DrawPredictors(NoiseSource& random) {
    PerHalf<int> lags;
    for (int half = 0; half < kHalves; ++half)
        lags[half] = kShortestNoiseLag + random.Below(kNoiseLagChoices[half]);
    PerSubframe<PitchPredictor> predictors;
    for (int i = 0; i < kSubframes; ++i)
        predictors[i] = {lags[i / 2] + kNoiseLagOffsets[i], TapsOf(false, 1 + random.Below(kNoiseGainChoices))};
    return predictors;
}

PerHalf<HalfPulses> DrawPulses(NoiseSource& random) {
    // One number for each half: the grids of its two subframes, and above them the signs.
    PerHalf<int> bits;
    for (int& drawn : bits)
        drawn = random.Below(1 << (2 + kPulsesPerHalf));

    PerHalf<HalfPulses> pulses;
    for (int half = 0; half < kHalves; ++half) {
        for (int subframe = 0, pulse = 0; subframe < 2; ++subframe) {
            const int start = subframe * kSubframeSamples + (bits[half] >> subframe & 1);
            std::array<int, kGridSlots> freeSlots;
            std::iota(freeSlots.begin(), freeSlots.end(), 0);
            for (int taken = 0; taken < PulseCount(subframe); ++taken, ++pulse) {
                // Draws without replacement, so no two pulses of a subframe coincide. The last
                // slot still free moves into the gap once the position has been noted, and the
                // next draw is from one slot fewer.
                int& slot = freeSlots[random.Below(kGridSlots - taken)];
                pulses[half][pulse] = {start + 2 * slot, (bits[half] >> (2 + pulse) & 1) != 0 ? 1.0F : -1.0F};
                slot = freeSlots[kGridSlots - 1 - taken];
            }
        }
    }
    return pulses;
}

/// The least amplitude with which the pulses bring the half to the level, or else as near to it as they can.
float FitAmplitude(const float* half, const HalfPulses& pulses, float level) {
    float alignment = 0;
    for (const Pulse& pulse : pulses)
        alignment += pulse.sign * half[pulse.position];
    // The energy is a parabola in the amplitude.
    const float vertex = -alignment / kPulsesPerHalf;
    // The pulses sit at distinct positions and have unit size, so together they add kPulsesPerHalf
    // times the squared amplitude, plus a cross term that depends on the alignment.
    const float missing = (level * level * kHalfSamples - Energy<kHalfSamples>(half)) / kPulsesPerHalf;
    const float reach = std::sqrt(std::max(vertex * vertex + missing, 0.0F));
    // Of the two roots, this takes the one nearer to zero: a vertex of 3 with 16 missing gives a
    // reach of 5, hence -2 and not 8. Where no root exists the reach is 0, and the vertex gives
    // the nearest energy.
    return std::clamp(vertex > 0 ? vertex - reach : vertex + reach, -kGreatestAmplitude, kGreatestAmplitude);
}

}  // namespace

int QuantizeNoiseLevel(float power) {
    const auto powerOf = [](int index) { return LevelOf(index) * LevelOf(index); };
    int index = 0;
    // Moves up while the power lies above the midpoint of two neighbouring levels' powers. A power
    // of 9 stays at index 1 (power 4), since the midpoint to index 2 (power 16) is 10.
    while (index + 1 < kLevels && 2 * power > powerOf(index) + powerOf(index + 1))
        ++index;
    return index;
}

void ComfortNoise::Stop() {
    isRunning_ = false;
    random_ = NoiseSource(kSeed);
}

void ComfortNoise::SetLevel(int levelIndex) {
    describedLevel_ = LevelOf(levelIndex);
}

PerSubframe<PitchPredictor> ComfortNoise::Generate(Excitation& excitation) {
    // The first frame of a pause takes the described level at once, so a level left from an
    // earlier pause has no effect. Later frames go an eighth of the way: from 8 towards 16 gives
    // 9.
    level_ = isRunning_ ? FlushTiny(level_ + kLevelSmoothing * (describedLevel_ - level_)) : describedLevel_;
    isRunning_ = true;

    const PerSubframe<PitchPredictor> predictors = DrawPredictors(random_);
    const PerHalf<HalfPulses> pulses = DrawPulses(random_);
    for (int half = 0; half < kHalves; ++half) {
        float* first = excitation.Block() + half * kHalfSamples;
        float* second = first + kSubframeSamples;
        // Both predictions are made before the pulses go in. They can be, as the lags are longer
        // than a half and reach back to before it.
        std::ranges::copy(predictors[2 * half].Predict(first), first);
        std::ranges::copy(predictors[2 * half + 1].Predict(second), second);

        const float amplitude = FitAmplitude(first, pulses[half], level_);
        for (const Pulse& pulse : pulses[half])
            first[pulse.position] += pulse.sign * amplitude;
        SaturateExcitation(first);
        SaturateExcitation(second);
    }
    return predictors;
}

}  // namespace zelmo::g723
