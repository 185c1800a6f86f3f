// ITU-T G.723.1 with silence compression: 30 ms in 24, 20, 4 or 1 bytes, as g723/Frame.h describes.
#pragma once

#include "converter/codecs/AudioCodec.h"
#include "converter/codecs/g723/Decoder.h"
#include "converter/codecs/g723/Encoder.h"

namespace zelmo {

class G723StreamEncoder final : public AudioEncoder {
public:
    /// A frame's size is known only once it is coded, so a refused frame is lost and the encoder has moved on.
    bool Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) override;
    int GetFrameSize() const override { return g723::kFrameSamples; }

private:
    g723::Encoder encoder_;
};

class G723StreamDecoder final : public AudioDecoder {
public:
    /// Decodes the first frame. An untransmitted frame gives zeros and leaves the decoder's history as it was.
    bool Decode(const uint8_t* data, unsigned length, int16_t* pcm) override;
    int GetFrameSize() const override { return g723::kFrameSamples; }

private:
    g723::Decoder decoder_;
};

}  // namespace zelmo
