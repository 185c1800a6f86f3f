#include "converter/codecs/g723/Pulses.h"

#include <array>
#include <bit>

#include "converter/codecs/g723/Tables.h"

namespace zelmo::g723 {

// The position code at 6.3 kbit/s is the pattern's rank among all patterns of as many pulses, those with earlier pulses
// first. In the sign code, the first pulse has the highest bit.

namespace {

/// kPatterns[slots][pulses] is the number of ways to put the pulses into the slots.
constexpr auto kPatterns = [] {
    std::array<std::array<int, kMostPulses + 1>, kGridSlots + 1> counts{{{1}}};
    for (int slots = 1; slots <= kGridSlots; ++slots) {
        counts[slots][0] = 1;
        for (int pulses = 1; pulses <= kMostPulses; ++pulses)
            counts[slots][pulses] = counts[slots - 1][pulses] + counts[slots - 1][pulses - 1];
    }
    return counts;
}();

/// Of the ways to place the remaining pulses from this slot on, those that use it.
int PatternsUsing(int slot, int remaining) {
    return kPatterns[kGridSlots - 1 - slot][remaining - 1];
}

SubframeSamples DecodeHighRate(const PulseCode& code, int remaining, int halfLag) {
    SubframeSamples samples{};
    if (code.positions >= kPatterns[kGridSlots][remaining])
        return samples;
    const float amplitude = PulseAmplitude(code.gainIndex);
    for (int slot = 0, rank = code.positions; remaining > 0; ++slot) {
        if (rank >= PatternsUsing(slot, remaining)) {
            rank -= PatternsUsing(slot, remaining);
        } else {
            --remaining;
            samples[code.grid + 2 * slot] = (code.signs >> remaining & 1) != 0 ? -amplitude : amplitude;
        }
    }
    if (code.isTrain)
        Echo(samples, halfLag, 1);
    return samples;
}

/// Four pulses, each on its own track of eight positions. A position beyond the subframe means no pulse.
SubframeSamples DecodeLowRate(const PulseCode& code, int lag, int pitchGainIndex) {
    constexpr int kTracks = 4;
    constexpr int kStepBits = 3;
    SubframeSamples samples{};
    const float amplitude = PulseAmplitude(code.gainIndex);
    for (int track = 0; track < kTracks; ++track) {
        const int step = (code.positions >> track * kStepBits) % (1 << kStepBits);
        const int position = code.grid + 2 * (step * kTracks + track);
        if (position < kSubframeSamples)
            samples[position] = (code.signs >> track & 1) != 0 ? amplitude : -amplitude;
    }
    const auto [lagOffset, gain] = kPitchSharpening[pitchGainIndex];
    if (lag + lagOffset < kLongLag)
        Echo(samples, lag + lagOffset, gain * kSharpeningUnit);
    return samples;
}

}  // namespace

void CodePattern(PulsePattern pattern, PulseCode& code) {
    code.positions = 0;
    code.signs = 0;
    for (int slot = 0, remaining = std::popcount(pattern.occupied); remaining > 0; ++slot) {
        if ((pattern.occupied >> slot & 1) != 0)
            code.signs |= static_cast<int>(pattern.negative >> slot & 1) << --remaining;
        else
            code.positions += PatternsUsing(slot, remaining);
    }
}

float PulseAmplitude(int gainIndex) {
    return kPulseGainLevels[gainIndex] * kPulseGainUnit;
}

void Echo(SubframeSamples& samples, int lag, float gain) {
    for (int i = lag; i < kSubframeSamples; ++i)
        samples[i] += gain * samples[i - lag];
}

SubframeSamples DecodePulses(const Frame& frame, int subframe) {
    const PulseCode& code = frame.pulses[subframe];
    if (frame.type == FrameType::HighRate)
        return DecodeHighRate(code, PulseCount(subframe), frame.HalfLag(subframe));
    return DecodeLowRate(code, frame.Lag(subframe), frame.pitch[subframe].gainIndex);
}

}  // namespace zelmo::g723
