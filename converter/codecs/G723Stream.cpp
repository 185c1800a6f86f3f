#include "converter/codecs/G723Stream.h"

#include <algorithm>

namespace zelmo {

bool G723StreamEncoder::Encode(const int16_t* pcm, uint8_t* out, unsigned* outLength) {
    g723::FrameSamples samples;
    std::copy_n(pcm, samples.size(), samples.begin());
    const g723::FrameBytes frame = encoder_.Encode(samples);
    const size_t size = g723::SizeOfFrame(g723::TypeOfFrame(frame[0]));
    if (*outLength < size)
        return false;
    std::copy_n(frame.begin(), size, out);
    *outLength = size;
    return true;
}

bool G723StreamDecoder::Decode(const uint8_t* data, unsigned length, int16_t* pcm) {
    if (length == 0)
        return false;
    const g723::FrameType type = g723::TypeOfFrame(data[0]);
    if (length < g723::SizeOfFrame(type))
        return false;
    const g723::FrameSamples samples =
        type == g723::FrameType::Untransmitted ? g723::FrameSamples{} : decoder_.Decode(data);
    std::ranges::transform(samples, pcm, [](float sample) {
        return static_cast<int16_t>(std::min<float>(std::max<float>(sample, INT16_MIN), INT16_MAX));
    });
    return true;
}

}  // namespace zelmo
