// ITU-T G.711: 10 ms in 80 bytes, a byte for each sample. These codecs have no history.
#pragma once

#include "common/G711.h"
#include "converter/codecs/AudioCodec.h"

namespace zelmo {

constexpr unsigned kG711FrameSamples = 80;

template <const G711Law& law>
class G711StreamEncoder final : public AudioEncoder {
public:
    bool Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) override {
        if (*outLength < kG711FrameSamples)
            return false;
        for (unsigned i = 0; i < kG711FrameSamples; ++i)
            out[i] = law.Encode(pcm[i]);
        *outLength = kG711FrameSamples;
        return true;
    }

    int GetFrameSize() const override { return kG711FrameSamples; }
};

template <const G711Law& law>
class G711StreamDecoder final : public AudioDecoder {
public:
    /// A short payload is filled up with zeros; a long one is refused.
    bool Decode(const uint8_t* data, unsigned length, int16_t* pcm) override {
        if (length > kG711FrameSamples)
            return false;
        for (unsigned i = 0; i < kG711FrameSamples; ++i)
            pcm[i] = i < length ? law.Decode(data[i]) : int16_t{0};
        return true;
    }

    int GetFrameSize() const override { return kG711FrameSamples; }
};

using G711AStreamEncoder = G711StreamEncoder<kALaw>;
using G711UStreamEncoder = G711StreamEncoder<kMuLaw>;
using G711AStreamDecoder = G711StreamDecoder<kALaw>;
using G711UStreamDecoder = G711StreamDecoder<kMuLaw>;

}  // namespace zelmo
