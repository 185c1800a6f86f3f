#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

/// The two low bits of a frame's first byte.
enum class FrameType {
    HighRate,       ///< Speech at 6.3 kbit/s.
    LowRate,        ///< Speech at 5.3 kbit/s.
    Sid,            ///< A silence insertion descriptor: the spectrum and level of the background noise.
    Untransmitted,  ///< The background noise is as last described.
};

constexpr FrameType TypeOfFrame(uint8_t firstByte) {
    return static_cast<FrameType>(firstByte & 3);
}

/// In bytes.
constexpr size_t SizeOfFrame(FrameType type) {
    constexpr std::array<size_t, 4> kSizes{24, 20, 4, 1};
    return kSizes[static_cast<size_t>(type)];
}

/// A frame, followed by zeros.
using FrameBytes = std::array<uint8_t, SizeOfFrame(FrameType::HighRate)>;

/// From this lag on, a subframe has no room for a second pitch period.
constexpr int kLongLag = kSubframeSamples - 2;

/// The part of a subframe's excitation that repeats the past.
struct PitchCode {
    /// Added to the half's lag: 0 in even subframes, -1 to 2 in odd ones.
    int lagOffset = 0;
    int gainIndex = 0;
};

/// The part of a subframe's excitation that is new.
struct PulseCode {
    int gainIndex = 0;
    /// 0 for pulses on even samples, 1 for odd ones.
    int grid = 0;
    int positions = 0;
    int signs = 0;
    /// Whether each pulse repeats at the half's lag.
    bool isTrain = false;
};

/// The parameters that a frame carries.
struct Frame {
    FrameType type = FrameType::Untransmitted;
    int lspIndex = 0;
    /// In SID frames only.
    int noiseLevelIndex = 0;
    PerHalf<int> lags{};
    PerSubframe<PitchCode> pitch{};
    PerSubframe<PulseCode> pulses{};

    bool IsSpeech() const { return type == FrameType::HighRate || type == FrameType::LowRate; }
    int HalfLag(int subframe) const { return lags[subframe / 2]; }
    int Lag(int subframe) const { return HalfLag(subframe) + pitch[subframe].lagOffset; }
    /// Such a subframe has the smaller pitch gain codebook, and spends the bit saved on PulseCode::isTrain.
    bool HasShortLag(int subframe) const { return type == FrameType::HighRate && HalfLag(subframe) < kLongLag; }
};

/// The number of pulses at 6.3 kbit/s.
constexpr int PulseCount(int subframe) {
    return subframe % 2 == 0 ? 6 : 5;
}

/// Packs any frame but a 5.3 kbit/s one, which the encoder never makes.
FrameBytes Pack(const Frame& frame);

/// Reads as many bytes as the frame's type has. Nothing when the frame holds a forbidden code.
std::optional<Frame> Unpack(const uint8_t* bytes);

}  // namespace zelmo::g723
