// ITU-T G.711, A-law and µ-law, by table. The tables are constant data, so any thread may use them at any time.
#pragma once

#include <array>
#include <cstdint>

namespace zelmo {

struct G711Law {
    uint8_t Encode(int16_t sample) const { return codes[static_cast<uint16_t>(sample)]; }
    int16_t Decode(uint8_t code) const { return samples[code]; }
    uint8_t Silence() const { return Encode(0); }

    std::array<uint8_t, 65536> codes;
    std::array<int16_t, 256> samples;
};

extern const G711Law kALaw;
extern const G711Law kMuLaw;

/// The sample times the gain, cut toward zero and held within 16 bits; silence for a gain that is no number.
inline int16_t Amplify(int16_t sample, double gain) {
    const double product = sample * gain;
    if (product > INT16_MIN && product < INT16_MAX)
        return static_cast<int16_t>(product);
    return product > 0 ? INT16_MAX : product < 0 ? INT16_MIN : 0;
}

}  // namespace zelmo
