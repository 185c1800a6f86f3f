#pragma once

#include <array>

namespace zelmo::g723 {

constexpr int kFrameSamples = 240;
constexpr int kSubframes = 4;
constexpr int kSubframeSamples = kFrameSamples / kSubframes;
/// The pitch lag is coded in full once for each half of a frame.
constexpr int kHalves = 2;
constexpr int kHalfSamples = kFrameSamples / kHalves;

/// The order of the linear prediction.
constexpr int kOrder = 10;

constexpr int kShortestLag = 18;
/// The furthest that anything looks back into a signal.
constexpr int kLongestLag = 145;
constexpr int kPitchTaps = 5;

/// The sizes of the gain codebooks.
constexpr int kPitchGains = 170;
constexpr int kShortLagGains = 85;
constexpr int kPulseGains = 24;

template <class T>
using PerSubframe = std::array<T, kSubframes>;
template <class T>
using PerHalf = std::array<T, kHalves>;

/// Samples are on the scale of 16-bit PCM.
using FrameSamples = std::array<float, kFrameSamples>;
using SubframeSamples = std::array<float, kSubframeSamples>;

/// The coefficients a of the prediction error filter A(z) = 1 - a[0] z^-1 - ... - a[9] z^-10.
using Lpc = std::array<float, kOrder>;

}  // namespace zelmo::g723
