/*
 * Converts between a Frame and its packed bits. Pack writes speech at the high rate only, while
 * Unpack reads both rates and returns nothing when a lag or gain code is out of range. The writing
 * and reading functions mirror each other field by field, so a change of order or width in one
 * needs the same in the other. The lags come before the gains because they decide how a gain code
 * is to be read.
 */
#include "converter/codecs/g723/Frame.h"

namespace zelmo::g723 {

namespace {

// The widths of the fields.
constexpr int kTypeBits = 2;
constexpr int kLspBits = 24;
constexpr int kNoiseLevelBits = 6;
constexpr int kLagBits = 7;
constexpr int kLagOffsetBits = 2;
constexpr int kGainBits = 12;
constexpr int kGridBits = 1;
constexpr int kReservedBits = 1;
constexpr int kHighPositionBits = 13;
constexpr PerSubframe<int> kLowPositionBits{16, 14, 16, 14};
constexpr int kLowRatePositionBits = 12;
constexpr int kLowRateSignBits = 4;

// Seven bits could hold 127, but codes above 123, a lag of 141, are rejected.
constexpr int kHighestLagCode = 123;
// The two bits thus cover offsets from -1 to 2.
constexpr int kLowestLagOffset = -1;
// The top bit of the gain field, 2048. It is free for short lags, whose 85 * 24 = 2040 gain codes
// fit below it; the 170 * 24 = 4080 codes of long lags need all 12 bits.
constexpr int kTrainFlag = 1 << (kGainBits - 1);
/// What the four position codes have above their low bits travels as one number, with these place values.
constexpr PerSubframe<int> kHighPositionWeights{810, 90, 9, 1};

// Bits run from the least significant upwards, within bytes as within fields.

class BitWriter {
public:
    void Write(int value, int width) {
        // Bits are only ever set, which relies on the bytes starting as zeros.
        for (int bit = 0; bit < width; ++bit, ++position_)
            bytes_[position_ / 8] |= (value >> bit & 1) << position_ % 8;
    }
    const FrameBytes& Bytes() const { return bytes_; }

private:
    FrameBytes bytes_{};
    unsigned position_ = 0;
};

class BitReader {
public:
    explicit BitReader(const uint8_t* bytes) : next_(bytes) {}

    int Read(int width) {
        // Fetches a byte only when the bits at hand run out, so nothing past the end of a short
        // frame is touched. The widest field has 24 bits, so at most 31 are ever pending and 32
        // suffice.
        for (; available_ < width; available_ += 8)
            pending_ |= uint32_t{*next_++} << available_;
        const uint32_t value = pending_ & ((1U << width) - 1);
        pending_ >>= width;
        available_ -= width;
        return static_cast<int>(value);
    }

private:
    const uint8_t* next_;
    uint32_t pending_ = 0;
    int available_ = 0;
};

void WriteSpeech(BitWriter& bits, const Frame& frame) {
    for (int half = 0; half < kHalves; ++half) {
        bits.Write(frame.lags[half] - kShortestLag, kLagBits);
        bits.Write(frame.pitch[2 * half + 1].lagOffset - kLowestLagOffset, kLagOffsetBits);
    }
    int highPositions = 0;
    for (int i = 0; i < kSubframes; ++i) {
        const PulseCode& pulses = frame.pulses[i];
        // Pitch gain 10 with pulse gain 5 gives 10 * 24 + 5 = 245, or 2293 with the train flag.
        bits.Write(frame.pitch[i].gainIndex * kPulseGains + pulses.gainIndex + (pulses.isTrain ? kTrainFlag : 0),
                   kGainBits);
        // High parts of 2, 3, 4 and 5 make 1620 + 270 + 36 + 5 = 1931.
        highPositions += (pulses.positions >> kLowPositionBits[i]) * kHighPositionWeights[i];
    }
    for (const PulseCode& pulses : frame.pulses)
        bits.Write(pulses.grid, kGridBits);
    bits.Write(0, kReservedBits);
    bits.Write(highPositions, kHighPositionBits);
    // Write drops whatever lies above the width, which the combined number has already carried.
    for (int i = 0; i < kSubframes; ++i)
        bits.Write(frame.pulses[i].positions, kLowPositionBits[i]);
    for (int i = 0; i < kSubframes; ++i)
        bits.Write(frame.pulses[i].signs, PulseCount(i));
}

bool ReadLags(BitReader& bits, Frame& frame) {
    for (int half = 0; half < kHalves; ++half) {
        const int code = bits.Read(kLagBits);
        if (code > kHighestLagCode)
            return false;
        frame.lags[half] = code + kShortestLag;
        frame.pitch[2 * half + 1].lagOffset = bits.Read(kLagOffsetBits) + kLowestLagOffset;
    }
    return true;
}

bool ReadGains(BitReader& bits, Frame& frame) {
    for (int i = 0; i < kSubframes; ++i) {
        int code = bits.Read(kGainBits);
        // Needs the lags from ReadLags. For a long lag the top bit belongs to the gain code and
        // must stay in it.
        if (frame.HasShortLag(i)) {
            frame.pulses[i].isTrain = (code & kTrainFlag) != 0;
            code &= ~kTrainFlag;
        }
        frame.pitch[i].gainIndex = code / kPulseGains;
        frame.pulses[i].gainIndex = code % kPulseGains;
        // The few codes left over at the top, such as 4080 to 4095 for long lags, name no gain.
        if (frame.pitch[i].gainIndex >= (frame.HasShortLag(i) ? kShortLagGains : kPitchGains))
            return false;
    }
    return true;
}

void ReadHighRatePulses(BitReader& bits, PerSubframe<PulseCode>& codes) {
    bits.Read(kReservedBits);
    int highPositions = bits.Read(kHighPositionBits);
    for (int i = 0; i < kSubframes; ++i) {
        // Peels off the place values from the largest down: 1931 gives 2, 3, 4 and 5 again.
        const int high = highPositions / kHighPositionWeights[i];
        highPositions %= kHighPositionWeights[i];
        codes[i].positions = high << kLowPositionBits[i] | bits.Read(kLowPositionBits[i]);
    }
    for (int i = 0; i < kSubframes; ++i)
        codes[i].signs = bits.Read(PulseCount(i));
}

// There is no reserved bit and no combined number here: the 12 position bits of each subframe
// stand alone, and the whole frame comes to 160 bits.
void ReadLowRatePulses(BitReader& bits, PerSubframe<PulseCode>& codes) {
    for (PulseCode& code : codes)
        code.positions = bits.Read(kLowRatePositionBits);
    for (PulseCode& code : codes)
        code.signs = bits.Read(kLowRateSignBits);
}

}  // namespace

FrameBytes Pack(const Frame& frame) {
    BitWriter bits;
    bits.Write(static_cast<int>(frame.type), kTypeBits);
    if (frame.type != FrameType::Untransmitted)
        bits.Write(frame.lspIndex, kLspBits);
    if (frame.type == FrameType::Sid)
        bits.Write(frame.noiseLevelIndex, kNoiseLevelBits);
    if (frame.type == FrameType::HighRate)
        WriteSpeech(bits, frame);
    return bits.Bytes();
}

std::optional<Frame> Unpack(const uint8_t* bytes) {
    BitReader bits(bytes);
    Frame frame{.type = static_cast<FrameType>(bits.Read(kTypeBits))};
    // Returns after the first byte, the only one such a frame needs.
    if (frame.type == FrameType::Untransmitted)
        return frame;
    frame.lspIndex = bits.Read(kLspBits);
    if (frame.type == FrameType::Sid) {
        frame.noiseLevelIndex = bits.Read(kNoiseLevelBits);
        return frame;
    }
    // The order matters, as ReadGains depends on the lags. On failure the decoder treats the frame
    // like an erased one.
    if (!ReadLags(bits, frame) || !ReadGains(bits, frame))
        return std::nullopt;
    for (PulseCode& pulses : frame.pulses)
        pulses.grid = bits.Read(kGridBits);
    if (frame.type == FrameType::HighRate)
        ReadHighRatePulses(bits, frame.pulses);
    else
        ReadLowRatePulses(bits, frame.pulses);
    return frame;
}

}  // namespace zelmo::g723
