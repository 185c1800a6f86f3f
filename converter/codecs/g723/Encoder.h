#pragma once

#include "converter/codecs/g723/ComfortNoise.h"
#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Excitation.h"
#include "converter/codecs/g723/Frame.h"
#include "converter/codecs/g723/LinearPrediction.h"
#include "converter/codecs/g723/NoiseDescriber.h"
#include "converter/codecs/g723/Signal.h"
#include "converter/codecs/g723/SpectrumQuantizer.h"
#include "converter/codecs/g723/Taming.h"
#include "converter/codecs/g723/VoiceDetector.h"
#include "converter/codecs/g723/Weighting.h"

namespace zelmo::g723 {

/// The ITU-T G.723.1 encoder at 6.3 kbit/s, with the silence compression of Annex A. An object serves one stream, on
/// one thread at a time, and shares nothing with others.
class Encoder {
public:
    /// Gives a 6.3 kbit/s, SID or untransmitted frame. What it codes lags behind the input by kLookAhead samples.
    FrameBytes Encode(const FrameSamples& samples);

private:
    void RemoveDc(const FrameSamples& samples);
    PerHalf<int> WeightAndEstimateLags(const float* speech, const SpectrumAnalysis& analysis);
    Frame CodeSpeech(const SpectrumAnalysis& analysis, const PerHalf<int>& estimatedLags);
    void CodeSubframe(Frame& frame, int subframe, const SubframeFilters& filters, int estimatedLag, bool isTone);
    Frame CodePause(const SpectrumAnalysis& analysis);

    float lastSample_ = 0;
    /// Without its DC.
    Signal<2 * kLookAhead, kFrameSamples> input_;
    Signal<kLongestLag, kFrameSamples> weighted_;
    SpectrumAnalyzer analyzer_;
    VoiceDetector voiceDetector_;
    NoiseDescriber noiseDescriber_;
    Taming taming_;

    // These mirror the decoder.
    SpectrumQuantizer spectrum_;
    Excitation excitation_;
    ComfortNoise comfortNoise_;
    WeightedSynthesis synthesis_;
};

}  // namespace zelmo::g723
