/*
 * The short-term filters, each run over one subframe with its history read from just before the
 * buffers.
 */
#include "converter/codecs/g723/Filters.h"

#include "converter/codecs/g723/Signal.h"

namespace zelmo::g723 {

// Input and output must not overlap, as __restrict promises the compiler.
void ApplyZeros(const Lpc& lpc, const float* __restrict input, float* __restrict output) {
    for (int i = 0; i < kSubframeSamples; ++i) {
        float sum = input[i];
        for (int k = 0; k < kOrder; ++k)
            sum -= lpc[k] * input[i - 1 - k];
        output[i] = sum;
    }
}

void ApplyPoles(const Lpc& lpc, const float* __restrict input, float* __restrict output) {
    for (int i = 0; i < kSubframeSamples; ++i) {
        float sum = input[i];
        // The newest sample comes last, so that most of the sum need not wait for it.
        for (int k = kOrder - 1; k >= 0; --k)
            sum += lpc[k] * output[i - 1 - k];
        output[i] = sum;
    }
    constexpr float kTwiceFullScale = 65536;
    // Applied after the loop, so it bounds what the next subframe finds as its history.
    Confine(output, -kTwiceFullScale, kTwiceFullScale);
}

void ReshapeFormants(const Lpc& lpc, float zeroFactor, float poleFactor, const float* input, float* output) {
    SubframeSamples flattened;
    // The intermediate signal needs no past of its own: the poles look back only into the output.
    ApplyZeros(WidenFormants(lpc, zeroFactor), input, flattened.data());
    ApplyPoles(WidenFormants(lpc, poleFactor), flattened.data(), output);
}

Lpc WidenFormants(Lpc lpc, float factor) {
    float power = 1;
    for (float& coefficient : lpc) {
        // Coefficient k is scaled by factor to the power k + 1: 0.75 gives 0.75, 0.5625 and so on.
        power *= factor;
        coefficient *= power;
    }
    return lpc;
}

}  // namespace zelmo::g723
