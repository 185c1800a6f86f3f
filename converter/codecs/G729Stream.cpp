#include "converter/codecs/G729Stream.h"

#include <algorithm>

#include "converter/codecs/SpareMemory.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace zelmo {
namespace {

/// More than bcg729 allocates for a state.
constexpr size_t kStateBytes = 8192;

}  // namespace

G729StreamEncoder::G729StreamEncoder() : state_(nullptr, closeBcg729EncoderChannel) {
    RequireSpareMemory(kStateBytes);
    state_.reset(initBcg729EncoderChannel(/*enableVAD=*/false));
}

bool G729StreamEncoder::Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) {
    if (*outLength < kG729FrameBytes)
        return false;
    uint8_t length = 0;
    bcg729Encoder(state_.get(), pcm, out, &length);
    *outLength = length;
    return true;
}

G729StreamDecoder::G729StreamDecoder() : state_(nullptr, closeBcg729DecoderChannel) {
    RequireSpareMemory(kStateBytes);
    state_.reset(initBcg729DecoderChannel());
}

bool G729StreamDecoder::Decode(const uint8_t* data, unsigned length, int16_t* pcm) {
    if (length == kG729SilenceDescriptorBytes) {
        bcg729Decoder(state_.get(), data, length, /*frameErasureFlag=*/false, /*SIDFrameFlag=*/true,
                      /*rfc3389PayloadFlag=*/false, pcm);
        return true;
    }
    if (length < kG729FrameBytes)
        return false;
    const bool erased = std::all_of(data, data + kG729FrameBytes, [](uint8_t byte) { return byte == 0; });
    bcg729Decoder(state_.get(), data, kG729FrameBytes, erased, /*SIDFrameFlag=*/false, /*rfc3389PayloadFlag=*/false,
                  pcm);
    return true;
}

}  // namespace zelmo
