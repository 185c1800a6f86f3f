/*
 * Turns each packed frame into 240 samples: unpack, build the excitation, then run it through the
 * synthesis filter and the post filter. Speech, pauses and losses differ only in where the
 * excitation and the filters come from, and meet again in Synthesize.
 */
#include "converter/codecs/g723/Decoder.h"

#include <optional>

#include "converter/codecs/g723/Filters.h"
#include "converter/codecs/g723/PitchPostFilter.h"

namespace zelmo::g723 {

FrameSamples Decoder::Decode(const uint8_t* bytes, bool isErased) {
    const std::optional<Frame> frame = isErased ? std::nullopt : Unpack(bytes);
    // Has to precede all building: the previous frame becomes the past that the new one predicts
    // from.
    excitation_.Advance();
    if (frame)
        return frame->IsSpeech() ? DecodeSpeech(*frame) : DecodePause(*frame);
    // A frame lost within a pause just lets the noise run on.
    if (comfortNoise_.IsRunning())
        return DecodePause({.type = FrameType::Untransmitted});
    return Synthesize(spectrum_.Conceal(), concealment_.Conceal(excitation_).data());
}

FrameSamples Decoder::DecodeSpeech(const Frame& frame) {
    comfortNoise_.Stop();
    // In order, as each subframe may predict from the one before.
    for (int subframe = 0; subframe < kSubframes; ++subframe)
        DecodeExcitation(frame, subframe, excitation_);
    concealment_.Remember(frame, excitation_.Block());
    return Synthesize(spectrum_.Decode(frame.lspIndex), StressHarmonics(frame, excitation_.Block()).data());
}

FrameSamples Decoder::DecodePause(const Frame& frame) {
    const bool isSid = frame.type == FrameType::Sid;
    if (isSid) {
        comfortNoise_.SetLevel(frame.noiseLevelIndex);
    } else if (!comfortNoise_.IsRunning()) {
        // The SID frame that opens every pause was lost. The speech before it had faded into the noise.
        const float energy = Energy<kHalfSamples>(excitation_.Block() - kHalfSamples);
        // After the Advance in Decode, the samples before the block are the last half of the
        // previous frame.
        comfortNoise_.SetLevel(QuantizeNoiseLevel(energy / kHalfSamples));
    }
    comfortNoise_.Generate(excitation_);
    return Synthesize(isSid ? spectrum_.Decode(frame.lspIndex) : spectrum_.Hold(), excitation_.Block());
}

FrameSamples Decoder::Synthesize(const PerSubframe<Lpc>& filters, const float* excitation) {
    FrameSamples output;
    for (int i = 0; i < kSubframes; ++i) {
        ApplyPoles(filters[i], excitation + i * kSubframeSamples, speech_.Block());
        postFilter_.Apply(filters[i], speech_.Block(), &output[i * kSubframeSamples]);
        // Only now, since the post filter still needs this subframe with its past. The
        // post-filtered output is not fed back into the synthesis.
        speech_.Advance();
    }
    return output;
}

}  // namespace zelmo::g723
