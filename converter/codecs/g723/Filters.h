#pragma once

#include "converter/codecs/g723/Dimensions.h"

namespace zelmo::g723 {

// Each of these filters one subframe. A filter's memory is the kOrder samples before its input (for zeros) and before
// its output (for poles).

/// A(z): speech to residual.
void ApplyZeros(const Lpc& lpc, const float* input, float* output);

/// 1 / A(z): excitation to speech. The output stays bounded whatever the filter.
void ApplyPoles(const Lpc& lpc, const float* input, float* output);

/// A(z / zeroFactor) / A(z / poleFactor): flattens the formants or, with the greater pole factor, stresses them.
void ReshapeFormants(const Lpc& lpc, float zeroFactor, float poleFactor, const float* input, float* output);

/// A(z / factor).
Lpc WidenFormants(Lpc lpc, float factor);

}  // namespace zelmo::g723
