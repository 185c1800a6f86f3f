#pragma once

#include <memory>
#include <span>
#include <string>

#include "services/LiveObject.h"
#include "stack/audio/EchoSuppressor.h"

namespace zelmo {

/// Takes out of what a term receives the echo of what the gateway sent to it; for debugging it can record both and
/// the result. It is made and destroyed under the resources write lock, and used by the term's media thread.
///
/// Playback and capture must alternate: a call out of turn leaves its frame unprocessed.
class EchoCanceller {
public:
    EchoCanceller(const std::string& termName, int samplesPerFrame, int tailMs, int latencyMs);
    ~EchoCanceller();

    void Playback(std::span<const int16_t> frame);
    /// Works in place.
    void Capture(std::span<int16_t> frame);

private:
    class DebugRecorder;
    struct DebugRecorders;

    void CreateDebugRecorders(const std::string& termName);
    /// A term keeps its canceller when its payload type changes; with another frame length the canceller starts anew.
    void FitFrameLength(size_t samples);

    const int tailMs_;
    const int latencyMs_;
    size_t samplesPerFrame_ = 0;
    std::unique_ptr<stack::EchoSuppressor> echo_;
    std::unique_ptr<DebugRecorders> recorders_;
    bool playbackDue_ = true;
    LiveObject live_{this, "EchoCanceller", "EchoCanceller::EchoCanceller"};
};

}  // namespace zelmo
