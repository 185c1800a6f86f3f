/*
 * Turns a frame's filter into a 24-bit index, and an index into one filter per subframe. Both
 * directions form the same prediction, the mean plus 12/32 of the last frame's departure from it,
 * so the index carries just the remainder, as one entry number for each of three bands. Quantize
 * leaves the state alone, while Decode, Conceal and Hold end in MoveTo, which replaces previous_.
 * A frame must therefore be quantized before its index is decoded, or the prediction would be a
 * frame ahead.
 */
#include "converter/codecs/g723/SpectrumQuantizer.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "converter/codecs/g723/Filters.h"
#include "converter/codecs/g723/Tables.h"

namespace zelmo::g723 {

namespace {

/// Widens the formants by 7.5 Hz before quantisation.
constexpr float kFormantWidening = 0.994F;

/// How much of the last frame's departure from the mean the prediction keeps.
constexpr float kMemory = 12.0F / 32;
constexpr float kLostFrameMemory = 23.0F / 32;

/// The least distance between neighbouring frequencies.
constexpr float kSpacing = 2;
constexpr float kLostFrameSpacing = 4;
constexpr float kSpacingTolerance = 1.0F / 32;
constexpr int kSpacingPasses = 10;
constexpr float kLowestFrequency = 3;
constexpr float kHighestFrequency = 252;

/// Visits each band's codebook with its first frequency and the place of its entry number in the index.
template <class Visitor>
void ForEachBand(Visitor visit) {
    visit(kLowLspBand, 0, 16);
    visit(kMiddleLspBand, 3, 8);
    visit(kHighLspBand, 6, 0);
}

/// Frequencies that lie close together make a formant, where errors are heard most.
Lsp ErrorWeights(const Lsp& lsp) {
    Lsp weights;
    for (int i = 0; i < kOrder; ++i) {
        const float below = i > 0 ? lsp[i] - lsp[i - 1] : kNyquist;
        // The end frequencies have one neighbour, so kNyquist stands in for the missing gap.
        const float above = i + 1 < kOrder ? lsp[i + 1] - lsp[i] : kNyquist;
        // Gaps of 4 and 10 give a weight of 1/4. The floor of kLspUnit prevents a division by zero
        // where frequencies meet, and caps the weight at 128.
        weights[i] = 1 / std::max(std::min(below, above), kLspUnit);
    }
    return weights;
}

template <size_t Width>
int NearestEntry(const Table<kLspBandEntries, Width>& band, const float* wanted, const float* weights) {
    int nearest = 0;
    float leastError = std::numeric_limits<float>::max();
    for (int entry = 0; entry < kLspBandEntries; ++entry) {
        float error = 0;
        for (size_t i = 0; i < Width; ++i) {
            const float miss = wanted[i] - band[entry][i] * kLspUnit;
            error += weights[i] * miss * miss;
        }
        if (error < leastError) {
            leastError = error;
            nearest = entry;
        }
    }
    return nearest;
}

/// Pushes the frequencies apart until they make a stable filter; nothing when they will not.
std::optional<Lsp> Stabilize(Lsp lsp, float spacing) {
    const auto isCrowded = [&](float lower, float upper) { return upper - lower < spacing - kSpacingTolerance; };
    // At spacing 2, neighbours at 10 and 11 move to 9.5 and 11.5. That can crowd the pair below,
    // which this pass has already visited, so the sweep repeats until each gap is at least
    // 1.96875.
    for (int pass = 0; pass < kSpacingPasses; ++pass) {
        lsp.front() = std::max(lsp.front(), kLowestFrequency);
        lsp.back() = std::min(lsp.back(), kHighestFrequency);
        for (int i = 1; i < kOrder; ++i) {
            const float shortfall = std::max(spacing - (lsp[i] - lsp[i - 1]), 0.0F);
            lsp[i - 1] -= shortfall / 2;
            lsp[i] += shortfall / 2;
        }
        if (std::ranges::adjacent_find(lsp, isCrowded) == lsp.end())
            return lsp;
    }
    return std::nullopt;
}

}  // namespace

SpectrumQuantizer::SpectrumQuantizer() {
    std::ranges::transform(kMeanLsp, previous_.begin(), [](int16_t mean) { return mean * kLspUnit; });
}

int SpectrumQuantizer::Quantize(const Lpc& lpc) const {
    Lsp wanted = ToLsp(WidenFormants(lpc, kFormantWidening)).value_or(previous_);
    // The weights depend on the frequencies themselves, so they must be taken before the
    // prediction is subtracted.
    const Lsp weights = ErrorWeights(wanted);
    const Lsp predicted = Predict(kMemory);
    for (int i = 0; i < kOrder; ++i)
        wanted[i] -= predicted[i];

    int index = 0;
    // Entries 1, 2 and 3 of the low, middle and high bands give 65536 + 512 + 3 = 66051.
    ForEachBand([&](const auto& band, int first, int shift) {
        index |= NearestEntry(band, &wanted[first], &weights[first]) << shift;
    });
    return index;
}

PerSubframe<Lpc> SpectrumQuantizer::Decode(int index) {
    Lsp lsp = Predict(kMemory);
    ForEachBand([&](const auto& band, int frequency, int shift) {
        // The remainder strips the bits of the bands above: 66051 >> 8 is 258, which leaves entry
        // 2.
        for (const int16_t correction : band[(index >> shift) % kLspBandEntries])
            lsp[frequency++] += correction * kLspUnit;
    });
    return MoveTo(Stabilize(lsp, kSpacing).value_or(previous_));
}

PerSubframe<Lpc> SpectrumQuantizer::Conceal() {
    return MoveTo(Stabilize(Predict(kLostFrameMemory), kLostFrameSpacing).value_or(previous_));
}

PerSubframe<Lpc> SpectrumQuantizer::Hold() {
    return MoveTo(previous_);
}

Lsp SpectrumQuantizer::Predict(float memory) const {
    Lsp lsp;
    for (int i = 0; i < kOrder; ++i) {
        const float mean = kMeanLsp[i] * kLspUnit;
        lsp[i] = mean + memory * (previous_[i] - mean);
    }
    return lsp;
}

PerSubframe<Lpc> SpectrumQuantizer::MoveTo(const Lsp& lsp) {
    PerSubframe<Lpc> filters;
    for (int subframe = 0; subframe < kSubframes; ++subframe) {
        const float progress = static_cast<float>(subframe + 1) / kSubframes;
        Lsp between;
        for (int i = 0; i < kOrder; ++i)
            between[i] = previous_[i] + progress * (lsp[i] - previous_[i]);
        filters[subframe] = ToLpc(between);
    }
    // The loop interpolates from the old frequencies, so they are replaced after it. The last
    // subframe has progress 1 and gets the new ones in full.
    previous_ = lsp;
    return filters;
}

}  // namespace zelmo::g723
