#pragma once

#include <array>
#include <optional>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

/// Line spectral pairs: the form of A(z) that quantises and interpolates well. They are frequencies in rising order,
/// on a scale where kNyquist is half the sample rate.
using Lsp = std::array<float, kOrder>;
constexpr int kNyquist = 256;

/// Nothing when some of the frequencies lie too close together to be told apart.
std::optional<Lsp> ToLsp(const Lpc& lpc);

Lpc ToLpc(const Lsp& lsp);

/// The cosine of each whole frequency below kNyquist.
using FrequencyGrid = std::array<float, kNyquist>;
const FrequencyGrid& Cosines();

/// The sum of series[k] cos(k w), given cos(w), by Clenshaw's recurrence.
template <size_t Terms>
float SumCosineSeries(const std::array<float, Terms>& series, float cosine) {
    float next = 0;
    float afterNext = 0;
    for (size_t k = Terms - 1; k > 0; --k) {
        const float current = series[k] + 2 * cosine * next - afterNext;
        afterNext = next;
        next = current;
    }
    return series[0] + cosine * next - afterNext;
}

}  // namespace zelmo::g723
