#include "converter/codecs/g723/LineSpectrum.h"

#include <cmath>
#include <numbers>

namespace zelmo::g723 {

// The frequencies are, by turns, the roots of A(z) + z^-11 A(1/z) and of A(z) - z^-11 A(1/z). Without their fixed roots
// at z = -1 and z = 1, both polynomials are symmetric, so the first half of the coefficients describes each.

namespace {

constexpr int kRoots = kOrder / 2;
constexpr float kRadiansPerUnit = std::numbers::pi_v<float> / kNyquist;

/// The values on the unit circle of the sum polynomial (sign 1) or the difference polynomial (sign -1).
FrequencyGrid SamplePolynomial(const Lpc& lpc, float sign) {
    std::array<float, kRoots + 1> series;
    series[kRoots] = 1;
    for (int k = 0; k < kRoots; ++k)
        series[kRoots - 1 - k] = -lpc[k] - sign * (lpc[kOrder - 1 - k] + series[kRoots - k]);
    series[0] /= 2;

    const FrequencyGrid& cosines = Cosines();
    FrequencyGrid values;
    for (int i = 0; i < kNyquist; ++i)
        values[i] = SumCosineSeries(series, cosines[i]);
    return values;
}

/// The first half of the polynomial whose roots are every other frequency from the given one on.
std::array<double, kRoots + 1> ExpandRoots(const Lsp& lsp, int first) {
    std::array<double, kRoots + 1> polynomial{1};
    for (int root = first; root < kOrder; root += 2) {
        const double middle = -2 * std::cos(lsp[root] * kRadiansPerUnit);
        for (int k = kRoots; k >= 2; --k)
            polynomial[k] += middle * polynomial[k - 1] + polynomial[k - 2];
        polynomial[1] += middle;
    }
    return polynomial;
}

}  // namespace

std::optional<Lsp> ToLsp(const Lpc& lpc) {
    const std::array polynomials{SamplePolynomial(lpc, 1), SamplePolynomial(lpc, -1)};
    Lsp lsp;
    int found = 0;
    for (int i = 1; i < kNyquist; ++i) {
        const float before = polynomials[found % 2][i - 1];
        const float after = polynomials[found % 2][i];
        if ((before < 0) == (after < 0))
            continue;
        lsp[found] = static_cast<float>(i - 1) + before / (before - after);
        if (++found == kOrder)
            return lsp;
    }
    return std::nullopt;
}

Lpc ToLpc(const Lsp& lsp) {
    const auto sum = ExpandRoots(lsp, 0);
    const auto difference = ExpandRoots(lsp, 1);
    Lpc lpc;
    for (int k = 0; k < kRoots; ++k) {
        const double symmetric = sum[k + 1] + sum[k];
        const double antisymmetric = difference[k + 1] - difference[k];
        lpc[k] = static_cast<float>(-(symmetric + antisymmetric) / 2);
        lpc[kOrder - 1 - k] = static_cast<float>(-(symmetric - antisymmetric) / 2);
    }
    return lpc;
}

const FrequencyGrid& Cosines() {
    static const FrequencyGrid kCosines = [] {
        FrequencyGrid cosines;
        for (int i = 0; i < kNyquist; ++i)
            cosines[i] = std::cos(static_cast<float>(i) * kRadiansPerUnit);
        return cosines;
    }();
    return kCosines;
}

}  // namespace zelmo::g723
