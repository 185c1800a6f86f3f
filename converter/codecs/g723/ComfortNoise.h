#pragma once

#include "converter/codecs/g723/Dimensions.h"
#include "converter/codecs/g723/Excitation.h"
#include "converter/codecs/g723/NoiseSource.h"
#include "converter/codecs/g723/PitchPredictor.h"

namespace zelmo::g723 {

/// The index that a SID frame carries for an excitation of the given mean square.
int QuantizeNoiseLevel(float power);

/// The excitation during a pause: random pitch predictors and pulses, scaled to a level (G.723.1, A.4.5). The encoder
/// runs it too, so that it knows the decoder's past when the speech resumes.
class ComfortNoise {
public:
    /// Whether the last frame was noise rather than speech.
    bool IsRunning() const { return isRunning_; }
    /// Called for every speech frame.
    void Stop();

    void SetLevel(int levelIndex);
    /// Builds a frame of excitation, and returns the predictors that it drew.
    PerSubframe<PitchPredictor> Generate(Excitation& excitation);

private:
    static constexpr uint16_t kSeed = 12345;

    bool isRunning_ = false;
    NoiseSource random_{kSeed};
    /// Root mean squares of the excitation: the one in use follows the one last described.
    float describedLevel_ = 0;
    float level_ = 0;
};

}  // namespace zelmo::g723
