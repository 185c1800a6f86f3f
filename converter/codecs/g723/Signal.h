#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

/// A block of a continuous signal, with the Past samples before it at negative indices.
template <int Past, int Length>
class Signal {
public:
    float* Block() { return samples_.data() + Past; }
    /// Makes the block part of the past.
    void Advance() { std::copy(samples_.begin() + Length, samples_.end(), samples_.begin()); }

private:
    std::array<float, Past + Length> samples_{};
};

template <int Length>
float Dot(const float* a, const float* b) {
    // The compiler may not reorder a sum of floats, so the four partial sums are spelt out.
    constexpr int kLanes = 4;
    using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
    static_assert(Length % kLanes == 0);
    Lanes sums{};
    for (int i = 0; i < Length; i += kLanes) {
        Lanes x;
        Lanes y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        sums += x * y;
    }
    return (sums[0] + sums[2]) + (sums[1] + sums[3]);
}

template <int Length>
float Energy(const float* samples) {
    return Dot<Length>(samples, samples);
}

template <int Length = kSubframeSamples>
void AddScaled(float* __restrict sum, float factor, const float* __restrict samples) {
    for (int i = 0; i < Length; ++i)
        sum[i] += factor * samples[i];
}

/// Whatever decays in silence passes through here: it would end as a denormal number, and those are very slow.
inline float FlushTiny(float value) {
    return std::abs(value) < 1e-6F ? 0 : value;
}

/// Keeps a subframe that is fed back from growing or decaying without end.
inline void Confine(float* subframe, float lowest, float highest) {
    for (int i = 0; i < kSubframeSamples; ++i)
        subframe[i] = FlushTiny(std::min(std::max(subframe[i], lowest), highest));
}

}  // namespace zelmo::g723
