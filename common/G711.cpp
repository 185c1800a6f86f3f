#include "common/G711.h"

namespace zelmo {
namespace {

constexpr int kSignBit = 0x80;
constexpr int kALawInversion = 0x55;
constexpr int kMuLawBias = 132;

/// Taken in 32 bits, so that -32768 is loud like its neighbours.
constexpr int ClippedMagnitude(int sample) {
    constexpr int kLoudest = 32635;
    const int magnitude = sample < 0 ? -sample : sample;
    return magnitude < kLoudest ? magnitude : kLoudest;
}

/// 0 below 256, and one more for each doubling.
constexpr int Segment(int magnitude) {
    return magnitude < 256 ? 0 : 24 - __builtin_clz(magnitude);
}

constexpr int EncodeALaw(int sample) {
    const int magnitude = ClippedMagnitude(sample);
    const int segment = Segment(magnitude);
    const int code = segment == 0 ? magnitude >> 4 : segment << 4 | (magnitude >> (segment + 3) & 0x0F);
    return code ^ (sample >= 0 ? kSignBit : 0) ^ kALawInversion;
}

constexpr int DecodeALaw(int code) {
    code ^= kALawInversion;
    const int segment = code >> 4 & 7;
    const int step = (code & 0x0F) << 4 | 8;
    const int magnitude = segment == 0 ? step : (step + 256) << (segment - 1);
    return code & kSignBit ? magnitude : -magnitude;
}

constexpr int EncodeMuLaw(int sample) {
    const int biased = ClippedMagnitude(sample) + kMuLawBias;
    const int segment = Segment(biased);
    return ~((sample < 0 ? kSignBit : 0) | segment << 4 | (biased >> (segment + 3) & 0x0F));
}

constexpr int DecodeMuLaw(int code) {
    code = ~code;
    const int magnitude = ((((code & 0x0F) << 3) + kMuLawBias) << (code >> 4 & 7)) - kMuLawBias;
    return code & kSignBit ? -magnitude : magnitude;
}

constexpr G711Law Tabulate(int (*encode)(int), int (*decode)(int)) {
    G711Law law{};
    uint8_t* codes = law.codes.data();
    for (int index = 0; index < 65536; ++index)
        codes[index] = static_cast<uint8_t>(encode(static_cast<int16_t>(index)));
    for (int code = 0; code < 256; ++code)
        law.samples[code] = static_cast<int16_t>(decode(code));
    return law;
}

}  // namespace

constinit const G711Law kALaw = Tabulate(EncodeALaw, DecodeALaw);
constinit const G711Law kMuLaw = Tabulate(EncodeMuLaw, DecodeMuLaw);

}  // namespace zelmo
