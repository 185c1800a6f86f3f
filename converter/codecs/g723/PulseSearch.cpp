/*
 * Chooses the pulses that, once filtered, come closest to what is left of the target. For both
 * grids and a few gains, Search places pulses greedily and keeps the candidate with the least
 * error. SearchPulses runs it for single pulses and, where the lag is short, for pulse trains,
 * with one best candidate competing across both runs. The frame's type and lags must be set
 * beforehand.
 */
#include "converter/codecs/g723/PulseSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "converter/codecs/g723/Pulses.h"

namespace zelmo::g723 {

namespace {

/// The gains tried, around the one that suits the first pulse alone.
constexpr int kGainsBelow = 2;
constexpr int kGainsAbove = 1;

using Slots = std::array<float, kGridSlots>;

struct Candidate {
    float error = std::numeric_limits<float>::max();
    PulseCode code{};
    PulsePattern pattern{};
};

/// The free slot with the greatest magnitude.
int StrongestSlot(const Slots& correlations, uint32_t occupied) {
    int strongest = 0;
    // Starting below zero lets a free slot win even when its correlation is 0; otherwise an
    // occupied slot 0 could be returned.
    float greatest = -1;
    for (int slot = 0; slot < kGridSlots; ++slot) {
        const float magnitude = std::abs(correlations[slot]);
        if (magnitude > greatest && (occupied >> slot & 1) == 0) {
            greatest = magnitude;
            strongest = slot;
        }
    }
    return strongest;
}

/// The nearest gain that has all the neighbours to be tried.
int CentralGain(float amplitude) {
    // The index stays between kGainsBelow and kPulseGains - 1 - kGainsAbove, so the caller's range
    // needs no bounds check. It moves up once the amplitude reaches the midpoint of two steps:
    // between steps of 4 and 6, that is 5.
    int index = kGainsBelow;
    while (index < kPulseGains - 1 - kGainsAbove && 2 * amplitude >= PulseAmplitude(index) + PulseAmplitude(index + 1))
        ++index;
    return index;
}

/// The search for one shape of pulse: single, or a train.
class Search {
public:
    Search(const SubframeSamples& target, const ImpulseResponse& response, int pulseCount, bool isTrain)
        : target_(target), response_(response), pulseCount_(pulseCount), isTrain_(isTrain) {
        // The overlap is measured with one pulse at sample 0 and reused for every pair at that
        // distance, though later pulses have less of their response inside the subframe. It
        // therefore only guides the choice of slots.
        for (int distance = 0; distance < kGridSlots; ++distance)
            overlaps_[kNoDistance - distance] = overlaps_[kNoDistance + distance] =
                Dot<kSubframeSamples>(response.At(0), response.At(2 * distance));
    }

    void Improve(Candidate& best) const {
        for (int grid = 0; grid < 2; ++grid) {
            Slots correlations;
            for (int slot = 0; slot < kGridSlots; ++slot)
                correlations[slot] = Dot<kSubframeSamples>(target_.data(), response_.At(grid + 2 * slot));
            // The first slot doesn't depend on the gain, so it is found once for all the gains
            // tried.
            const int firstSlot = StrongestSlot(correlations, 0);
            const int central = CentralGain(std::abs(correlations[firstSlot]) / overlaps_[kNoDistance]);
            for (int gain = central - kGainsBelow; gain <= central + kGainsAbove; ++gain) {
                const Candidate candidate = Place(correlations, firstSlot, grid, gain);
                if (candidate.error < best.error)
                    best = candidate;
            }
        }
    }

private:
    static constexpr int kNoDistance = kGridSlots - 1;

    /// Puts down one pulse after another, each where it does most for what the others have left of the target.
    Candidate Place(Slots correlations, int slot, int grid, int gainIndex) const {
        const float amplitude = PulseAmplitude(gainIndex);
        SubframeSamples remainder = target_;
        PulsePattern pattern;
        for (int pulse = 0; pulse < pulseCount_; ++pulse) {
            if (pulse > 0)
                slot = StrongestSlot(correlations, pattern.occupied);
            const float height = std::copysign(amplitude, correlations[slot]);
            pattern.occupied |= 1U << slot;
            pattern.negative |= (height < 0 ? 1U : 0U) << slot;
            // Shifting the table lines up each slot with its signed distance from the new pulse:
            // after a pulse in slot 3, slot 5 is lowered by the overlap at distance 2.
            AddScaled<kGridSlots>(correlations.data(), -height, &overlaps_[kNoDistance - slot]);
            AddScaled(remainder.data(), -height, response_.At(grid + 2 * slot));
        }
        // The error comes from the remainder, which had each pulse's own response subtracted, and
        // not from the approximate correlations.
        return {Energy<kSubframeSamples>(remainder.data()),
                {.gainIndex = gainIndex, .grid = grid, .isTrain = isTrain_},
                pattern};
    }

    const SubframeSamples& target_;
    const ImpulseResponse& response_;
    int pulseCount_;
    bool isTrain_;
    /// The correlation of two filtered pulses, by their signed distance in slots.
    std::array<float, 2 * kGridSlots - 1> overlaps_{};
};

}  // namespace

PulseCode SearchPulses(const SubframeSamples& target, const ImpulseResponse& response, const Frame& frame,
                       int subframe) {
    Candidate best;
    Search(target, response, PulseCount(subframe), false).Improve(best);
    if (frame.HasShortLag(subframe)) {
        SubframeSamples train;
        std::copy_n(response.At(0), kSubframeSamples, train.begin());
        // Filtering is linear, so an echo in the response stands for an echo of every pulse, and
        // the same search serves for trains.
        Echo(train, frame.HalfLag(subframe), 1);
        Search(target, ImpulseResponse(train), PulseCount(subframe), true).Improve(best);
    }
    // Place leaves positions and signs at 0 and keeps the slots as bit masks, so only the winner
    // has to be coded.
    CodePattern(best.pattern, best.code);
    return best.code;
}

}  // namespace zelmo::g723
