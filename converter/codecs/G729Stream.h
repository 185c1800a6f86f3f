// ITU-T G.729 Annex A on bcg729: 10 ms in 10 bytes, packed as RFC 3551 says. The encoder sends no silence descriptors
// of Annex B, but the decoder takes them.
#pragma once

#include <memory>

#include "converter/codecs/AudioCodec.h"

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace zelmo {

constexpr int kG729FrameSamples = 80;
constexpr unsigned kG729FrameBytes = 10;
constexpr unsigned kG729SilenceDescriptorBytes = 2;

class G729StreamEncoder final : public AudioEncoder {
public:
    G729StreamEncoder();

    /// A refused frame leaves the encoder's history as it was.
    bool Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) override;
    int GetFrameSize() const override { return kG729FrameSamples; }

private:
    using State = bcg729EncoderChannelContextStruct_struct;
    std::unique_ptr<State, void (*)(State*)> state_;
};

class G729StreamDecoder final : public AudioDecoder {
public:
    G729StreamDecoder();

    /// Decodes the first 10 bytes. Ten zeros stand for an erased frame, which is concealed. Two bytes are a silence
    /// descriptor, from which comes comfort noise.
    bool Decode(const uint8_t* data, unsigned length, int16_t* pcm) override;
    int GetFrameSize() const override { return kG729FrameSamples; }

private:
    using State = bcg729DecoderChannelContextStruct_struct;
    std::unique_ptr<State, void (*)(State*)> state_;
};

}  // namespace zelmo
