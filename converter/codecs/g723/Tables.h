#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

// The trained constants of ITU-T G.723.1, in the Recommendation's fixed-point scale.

template <size_t Rows, size_t Columns>
using Table = std::array<std::array<int16_t, Columns>, Rows>;

/// The weights of autocorrelation lags 1 to 10.
constexpr float kLagWindowUnit = 1.0F / 32768;
extern const std::array<int16_t, kOrder> kLagWindow;

/// The long-term mean of the line spectral pairs, and the codebooks for pairs 0-2, 3-5 and 6-9.
constexpr float kLspUnit = 1.0F / 128;
constexpr int kLspBandEntries = 256;
extern const std::array<int16_t, kOrder> kMeanLsp;
extern const Table<kLspBandEntries, 3> kLowLspBand;
extern const Table<kLspBandEntries, 3> kMiddleLspBand;
extern const Table<kLspBandEntries, 4> kHighLspBand;

/// The pitch predictors, oldest tap first, in the order of their peak gain.
constexpr float kPitchTapUnit = 1.0F / 16384;
extern const Table<kShortLagGains, kPitchTaps> kShortLagTaps;
extern const Table<kPitchGains, kPitchTaps> kLongLagTaps;

/// For each entry of kLongLagTaps, the lag offset and gain with which the 5.3 kbit/s pulses repeat.
constexpr float kSharpeningUnit = 1.0F / 32768;
extern const Table<kPitchGains, 2> kPitchSharpening;

/// The pulse amplitudes. The fixed-point coder works on a signal of half the scale.
constexpr float kPulseGainUnit = 2;
extern const std::array<int16_t, kPulseGains> kPulseGainLevels;

}  // namespace zelmo::g723
