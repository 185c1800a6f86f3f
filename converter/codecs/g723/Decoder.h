#pragma once

#include <cstdint>

#include "converter/codecs/g723/ComfortNoise.h"
#include "converter/codecs/g723/Concealment.h"
#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Excitation.h"
#include "converter/codecs/g723/FormantPostFilter.h"
#include "converter/codecs/g723/Frame.h"
#include "converter/codecs/g723/Signal.h"
#include "converter/codecs/g723/SpectrumQuantizer.h"

namespace zelmo::g723 {

/// The ITU-T G.723.1 decoder for both rates, with the comfort noise of Annex A. An object serves one stream, on one
/// thread at a time, and shares nothing with others.
class Decoder {
public:
    /// Reads as many bytes as the frame's type has; any values will do. An erased frame is not read but concealed, as a
    /// damaged one is.
    FrameSamples Decode(const uint8_t* bytes, bool isErased = false);

private:
    FrameSamples DecodeSpeech(const Frame& frame);
    FrameSamples DecodePause(const Frame& frame);
    FrameSamples Synthesize(const PerSubframe<Lpc>& filters, const float* excitation);

    SpectrumQuantizer spectrum_;
    Excitation excitation_;
    ComfortNoise comfortNoise_;
    Concealment concealment_;
    Signal<kOrder, kSubframeSamples> speech_;
    FormantPostFilter postFilter_;
};

}  // namespace zelmo::g723
