#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "stack/Status.h"

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace zelmo::stack {

/// Takes the echo of played audio out of captured audio, with speexdsp's canceller and preprocessor. One thread at a
/// time calls Playback and Capture in turn, with whole frames; neither allocates.
class EchoSuppressor {
public:
    /// The latency is how long the echo takes at least, and the tail how much longer it may last.
    static Status Create(int clockRate, int samplesPerFrame, int tailMs, int latencyMs,
                         std::unique_ptr<EchoSuppressor>& created);
    EchoSuppressor(const EchoSuppressor&) = delete;
    ~EchoSuppressor();

    void Playback(std::span<const int16_t> frame);
    void Capture(std::span<int16_t> frame);

private:
    EchoSuppressor(int clockRate, int samplesPerFrame, int tailSamples, int latencyFrames);

    SpeexEchoState_* canceller_;
    SpeexPreprocessState_* preprocessor_;
    /// A ring of the frames played during the latency; the oldest is the one whose echo comes now.
    std::vector<int16_t> played_;
    size_t oldest_ = 0;
    std::vector<int16_t> captured_;
};

}  // namespace zelmo::stack
