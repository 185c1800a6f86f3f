#include "stack/audio/EchoSuppressor.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace zelmo::stack {

Status EchoSuppressor::Create(int clockRate, int samplesPerFrame, int tailMs, int latencyMs,
                              std::unique_ptr<EchoSuppressor>& created) {
    // speexdsp does not check its allocations, which grow with the tail.
    constexpr int kLongestMs = 10'000;
    if (tailMs <= 0 || tailMs > kLongestMs || latencyMs < 0 || latencyMs > kLongestMs)
        return Status::InvalidArgument;
    const int latencyFrames = std::max(latencyMs * clockRate / 1000 / samplesPerFrame, 1);
    created.reset(new EchoSuppressor(clockRate, samplesPerFrame, tailMs * clockRate / 1000, latencyFrames));
    return Status::Success;
}

EchoSuppressor::EchoSuppressor(int clockRate, int samplesPerFrame, int tailSamples, int latencyFrames)
    : canceller_(speex_echo_state_init(samplesPerFrame, tailSamples)),
      preprocessor_(speex_preprocess_state_init(samplesPerFrame, clockRate)),
      played_(latencyFrames * samplesPerFrame),
      captured_(samplesPerFrame) {
    speex_echo_ctl(canceller_, SPEEX_ECHO_SET_SAMPLING_RATE, &clockRate);
    speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_ECHO_STATE, canceller_);
}

EchoSuppressor::~EchoSuppressor() {
    speex_preprocess_state_destroy(preprocessor_);
    speex_echo_state_destroy(canceller_);
}

void EchoSuppressor::Playback(std::span<const int16_t> frame) {
    std::copy(frame.begin(), frame.end(), &played_[oldest_]);
    oldest_ = (oldest_ + frame.size()) % played_.size();
}

void EchoSuppressor::Capture(std::span<int16_t> frame) {
    std::copy(frame.begin(), frame.end(), captured_.begin());
    speex_echo_cancellation(canceller_, captured_.data(), &played_[oldest_], frame.data());
    speex_preprocess_run(preprocessor_, frame.data());
}

}  // namespace zelmo::stack
