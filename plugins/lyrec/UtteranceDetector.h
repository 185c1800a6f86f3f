#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zelmo::lyrec {

/// 8 kHz audio from a little before someone speaks until they have paused.
using Utterance = std::vector<int16_t>;

/// Cuts a stream of samples into utterances by its level against the line's noise. For one thread.
class UtteranceDetector {
public:
    /// Returns the utterance that this sample ends, if any.
    std::optional<Utterance> Add(int16_t sample);
    /// The stream has stopped: returns the utterance that was under way, if any.
    std::optional<Utterance> Flush();

private:
    bool IsLatestFrameLoud();

    Utterance samples_;
    double noiseLevel_ = 0;
    /// Frames above the noise since the utterance began; 0 between utterances.
    int loudFrames_ = 0;
    /// Frames since the last loud one.
    int quietFrames_ = 0;
};

}  // namespace zelmo::lyrec
