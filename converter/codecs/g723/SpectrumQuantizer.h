#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/LineSpectrum.h"

namespace zelmo::g723 {

/// Codes each frame's spectral envelope as its difference from a prediction out of the frame before (G.723.1, 2.5 to
/// 2.7). Every frame takes one call of Decode, Conceal or Hold, which give its synthesis filters.
class SpectrumQuantizer {
public:
    SpectrumQuantizer();

    /// The index that comes closest to the filter.
    int Quantize(const Lpc& lpc) const;

    PerSubframe<Lpc> Decode(int index);
    /// For a lost frame: drifts towards the mean spectrum.
    PerSubframe<Lpc> Conceal();
    /// For an untransmitted frame: keeps the spectrum.
    PerSubframe<Lpc> Hold();

private:
    Lsp Predict(float memory) const;
    PerSubframe<Lpc> MoveTo(const Lsp& lsp);

    Lsp previous_{};
};

}  // namespace zelmo::g723
