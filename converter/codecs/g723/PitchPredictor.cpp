/*
 * Rebuilds the periodic part of a subframe's excitation: RepeatPast lays out the past from one lag
 * back, and Predict sums shifted views of it, weighted by the taps that the frame's gain index
 * selects.
 */
#include "converter/codecs/g723/PitchPredictor.h"

#include <algorithm>

#include "converter/codecs/g723/Signal.h"
#include "converter/codecs/g723/Tables.h"

namespace zelmo::g723 {

PitchTaps TapsOf(bool hasShortLag, int gainIndex) {
    PitchTaps taps;
    std::ranges::transform(hasShortLag ? kShortLagTaps[gainIndex] : kLongLagTaps[gainIndex], taps.begin(),
                           [](int16_t tap) { return tap * kPitchTapUnit; });
    return taps;
}

PitchSource RepeatPast(const float* excitation, int lag) {
    constexpr int kLead = kPitchTaps / 2;
    PitchSource source;
    const int size = std::ssize(source);
    const float* period = excitation - lag;
    // This lead makes the middle tap see exactly one lag back.
    std::copy_n(period - kLead, kLead, source.begin());
    // Copying at most lag samples at a time keeps every read before the subframe. The lag must be
    // positive, or the loop would not advance.
    for (int start = kLead; start < size; start += lag)
        std::copy_n(period, std::min(lag, size - start), source.begin() + start);
    return source;
}

PitchPredictor PitchPredictor::Of(const Frame& frame, int subframe) {
    return {frame.Lag(subframe), TapsOf(frame.HasShortLag(subframe), frame.pitch[subframe].gainIndex)};
}

SubframeSamples PitchPredictor::Predict(const float* excitation) const {
    const PitchSource source = RepeatPast(excitation, lag);
    SubframeSamples prediction{};
    for (int k = 0; k < kPitchTaps; ++k)
        AddScaled(prediction.data(), taps[k], &source[k]);
    return prediction;
}

}  // namespace zelmo::g723
