/*
 * Codes each frame as speech or as a pause, and keeps a running copy of the decoder's state while
 * doing so. Every frame passes through DC removal, spectrum analysis, voice detection and lag
 * estimation, whichever way it is coded, so that their histories have no gaps. CodeSpeech then
 * searches the pitch and pulses subframe by subframe, while CodePause describes the noise or sends
 * nothing. Both leave in the excitation what the decoder will have, which the next frame predicts
 * from.
 */
#include "converter/codecs/g723/Encoder.h"

#include <optional>

#include "converter/codecs/g723/PitchAnalysis.h"
#include "converter/codecs/g723/PitchPredictor.h"
#include "converter/codecs/g723/PitchSearch.h"
#include "converter/codecs/g723/PulseSearch.h"

namespace zelmo::g723 {

FrameBytes Encoder::Encode(const FrameSamples& samples) {
    RemoveDc(samples);
    const float* speech = input_.Block() - kLookAhead;
    const SpectrumAnalysis analysis = analyzer_.Analyze(speech);
    noiseDescriber_.Observe(analysis.autocorrelation);
    // Decided before NoteLags, so the detector knows only the lags of earlier frames here.
    const bool isVoice = voiceDetector_.IsVoice(input_.Block(), analysis.isTone);
    const PerHalf<int> estimatedLags = WeightAndEstimateLags(speech, analysis);
    voiceDetector_.NoteLags(estimatedLags);

    const Frame frame = isVoice ? CodeSpeech(analysis, estimatedLags) : CodePause(analysis);
    // The signals advance only once the frame is coded, as the steps above address it through
    // Block().
    input_.Advance();
    weighted_.Advance();
    excitation_.Advance();
    return Pack(frame);
}

void Encoder::RemoveDc(const FrameSamples& samples) {
    constexpr float kPole = 127.0F / 128;
    float* output = input_.Block();
    float level = FlushTiny(output[-1]);
    for (const float sample : samples) {
        // A first-order high-pass: a step from 0 to 128 that then holds comes out as 128, 127,
        // about 126 and so on down to 0. Its memory is the last input, kept in a member, and the
        // last output, found just before the block.
        level = sample - lastSample_ + kPole * level;
        lastSample_ = sample;
        *output++ = level;
    }
}

PerHalf<int> Encoder::WeightAndEstimateLags(const float* speech, const SpectrumAnalysis& analysis) {
    float* weighted = weighted_.Block();
    for (int i = 0; i < kSubframes; ++i)
        WeightFormants(analysis.filters[i], speech + i * kSubframeSamples, weighted + i * kSubframeSamples);
    return {EstimateLag(weighted), EstimateLag(weighted + kHalfSamples)};
}

Frame Encoder::CodeSpeech(const SpectrumAnalysis& analysis, const PerHalf<int>& estimatedLags) {
    comfortNoise_.Stop();
    Frame frame{.type = FrameType::HighRate, .lspIndex = spectrum_.Quantize(analysis.filters.back())};
    // Decoded from the index rather than taken from the analysis, so that the search works with
    // the filters that the decoder will use.
    const PerSubframe<Lpc> quantized = spectrum_.Decode(frame.lspIndex);
    for (int i = 0; i < kSubframes; ++i) {
        const int estimatedLag = estimatedLags[i / 2];
        const HarmonicFilter harmonic = FitHarmonicFilter(weighted_.Block() + i * kSubframeSamples, estimatedLag);
        CodeSubframe(frame, i, {quantized[i], analysis.filters[i], harmonic}, estimatedLag, analysis.isTone);
    }
    return frame;
}

/// Analysis by synthesis: the ringing, the pitch predictor and the pulses each take their part off the target.
void Encoder::CodeSubframe(Frame& frame, int subframe, const SubframeFilters& filters, int estimatedLag, bool isTone) {
    const float* excitation = excitation_.Block() + subframe * kSubframeSamples;
    const ImpulseResponse response = WeightedSynthesis::ResponseOf(filters);
    SubframeSamples target = filters.harmonic.Apply(weighted_.Block() + subframe * kSubframeSamples);
    AddScaled(target.data(), -1, synthesis_.Ringing(filters).data());

    const bool opensHalf = subframe % 2 == 0;
    // The first subframe of a half searches around the open-loop estimate. The second is tied to
    // the lag just coded, because only a two-bit offset is sent for it.
    const LagRange lags =
        opensHalf ? LagRange::AroundEstimate(estimatedLag) : LagRange::AroundCoded(frame.HalfLag(subframe));
    const PitchChoice pitch =
        SearchPitch(target, response, excitation, lags, taming_.Limits(lags.first, lags.last, isTone));
    // Must be stored before HalfLag and PitchPredictor::Of read it below.
    if (opensHalf)
        frame.lags[subframe / 2] = pitch.lag;
    frame.pitch[subframe] = {.lagOffset = pitch.lag - frame.HalfLag(subframe), .gainIndex = pitch.gainIndex};
    const PitchPredictor predictor = PitchPredictor::Of(frame, subframe);
    AddScaled(target.data(), -1, response.Filter(predictor.Predict(excitation).data()).data());

    frame.pulses[subframe] = SearchPulses(target, response, frame, subframe);

    // Replaces the block's samples with those the decoder will build. It needs the finished pitch
    // and pulse codes, and must precede Feed, which reads the result through the same pointer.
    DecodeExcitation(frame, subframe, excitation_);
    taming_.Update(predictor);
    synthesis_.Feed(filters, excitation);
}

Frame Encoder::CodePause(const SpectrumAnalysis& analysis) {
    Frame frame{.type = FrameType::Untransmitted};
    // Asked before Generate marks the noise as running, so the argument is true only for the first
    // frame of a pause.
    const std::optional<NoiseDescription> noise = noiseDescriber_.Describe(!comfortNoise_.IsRunning());
    if (noise) {
        frame = {.type = FrameType::Sid,
                 .lspIndex = spectrum_.Quantize(noise->filter),
                 .noiseLevelIndex = noise->levelIndex};
        comfortNoise_.SetLevel(noise->levelIndex);
        voiceDetector_.NoteNoiseFilter(noiseDescriber_.AverageFilter());
    }

    const PerSubframe<Lpc> quantized = noise ? spectrum_.Decode(frame.lspIndex) : spectrum_.Hold();
    const PerSubframe<PitchPredictor> predictors = comfortNoise_.Generate(excitation_);
    // No search happens in a pause, yet the taming and the synthesis must follow the noise, or the
    // next speech frame would start from a state that the decoder does not share.
    for (int i = 0; i < kSubframes; ++i) {
        taming_.Update(predictors[i]);
        synthesis_.Feed({quantized[i], analysis.filters[i]}, excitation_.Block() + i * kSubframeSamples);
    }
    return frame;
}

}  // namespace zelmo::g723
