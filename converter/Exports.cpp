// The eight functions of libZelmo.AudioConvertor.so. No error leaves them as an exception.
#include <new>

#include "converter/codecs/G711Stream.h"
#include "converter/codecs/G723Stream.h"
#include "converter/codecs/G729Stream.h"
#include "interfaces/AudioConvertor.h"

using namespace zelmo;

namespace {

/// RTP's static payload types, from RFC 3551.
enum PayloadType { kPcmu = 0, kG723 = 4, kPcma = 8, kG729 = 18 };

/// Null when memory runs out.
template <class Codec>
Codec* Create(int* frameSamples) {
    try {
        auto* codec = new Codec;
        if (frameSamples)
            *frameSamples = codec->GetFrameSize();
        return codec;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class Base, class Pcmu, class G723, class Pcma, class G729>
Base* CreateFor(int payloadType, int* frameSamples) {
    switch (payloadType) {
        case kPcmu:
            return Create<Pcmu>(frameSamples);
        case kG723:
            return Create<G723>(frameSamples);
        case kPcma:
            return Create<Pcma>(frameSamples);
        case kG729:
            return Create<G729>(frameSamples);
        default:
            return nullptr;
    }
}

}  // namespace

AudioEncoder* CreateEncoder(int payloadType, int* frameSamples) {
    return CreateFor<AudioEncoder, G711UStreamEncoder, G723StreamEncoder, G711AStreamEncoder, G729StreamEncoder>(
        payloadType, frameSamples);
}

AudioDecoder* CreateDecoder(int payloadType, int* frameSamples) {
    return CreateFor<AudioDecoder, G711UStreamDecoder, G723StreamDecoder, G711AStreamDecoder, G729StreamDecoder>(
        payloadType, frameSamples);
}

bool EncodeFrom8kHzPCM(AudioEncoder* encoder, const int16_t* pcm, uint8_t* out, unsigned* outLength) {
    return encoder->Encode(pcm, out, outLength);
}

bool DecodeTo8kHzPCM(AudioDecoder* decoder, const uint8_t* data, unsigned length, int16_t* pcm) {
    return decoder->Decode(data, length, pcm);
}

void DestroyEncoder(AudioEncoder* encoder) {
    delete encoder;
}

void DestroyDecoder(AudioDecoder* decoder) {
    delete decoder;
}
