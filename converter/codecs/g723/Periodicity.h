#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

/// How well a stretch of a signal is predicted by the same signal some samples earlier; all zeros if not at all.
struct Match {
    /// Negative for a later stretch.
    int lag = 0;
    float correlation = 0;
    /// Of the predicting stretch.
    float energy = 0;

    /// The factor that predicts best, up to 1.
    float Gain() const { return correlation < energy ? correlation / energy : 1; }
    /// The energy that the prediction takes out.
    float Explained() const { return energy > 0 ? correlation * correlation / energy : 0; }
};

template <int Length>
Match MatchAt(const float* signal, int lag) {
    const float correlation = Dot<Length>(signal, signal - lag);
    return correlation > 0 ? Match{lag, correlation, Energy<Length>(signal - lag)} : Match{};
}

/// How far from a known lag the searches for a better one go.
constexpr int kLagSpread = 3;

/// The match with the greatest correlation within a range of lags, which may be empty.
template <int Length>
Match StrongestMatch(const float* signal, int firstLag, int lastLag) {
    Match best;
    for (int lag = firstLag; lag <= lastLag; ++lag) {
        const float correlation = Dot<Length>(signal, signal - lag);
        if (correlation > best.correlation)
            best = {lag, correlation};
    }
    return best.lag == 0 ? best : MatchAt<Length>(signal, best.lag);
}

}  // namespace zelmo::g723
