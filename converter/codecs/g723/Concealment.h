#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Excitation.h"
#include "converter/codecs/g723/Frame.h"
#include "converter/codecs/g723/NoiseSource.h"

namespace zelmo::g723 {

/// Makes up the excitation of lost speech frames (G.723.1, 3.10.2): two that fade, then none.
class Concealment {
public:
    /// Called for every good speech frame, once its excitation is built.
    void Remember(const Frame& frame, const float* excitation);

    /// Returns what is to be heard, and leaves in the excitation what the next frame is to predict from.
    FrameSamples Conceal(Excitation& excitation);

private:
    int lostFrames_ = 0;
    /// 0 when the last good frame was unvoiced.
    int lag_ = 0;
    float noiseAmplitude_ = 0;
    NoiseSource random_{0};
};

}  // namespace zelmo::g723
