#pragma once

#include <random>
#include <vector>

#include "media/engine/TermObject.h"

namespace zelmo {

/// A test term that sends random impulses and measures, lag by lag, how strongly they come back. The media thread
/// updates the curve once per ring length; the host's calls hold the write lock.
class EchoChannelTester final : public TermObject<IEchoChannelTester> {
public:
    EchoChannelTester(long bufferLengthMs, float smoothing, std::string name);

    HRESULT GetCorrelation(long* address) override;
    HRESULT GetLength(long* length) override;
    HRESULT Reset() override;

    bool PutFrame(const MediaFrame& frame) override;
    bool GetFrame(MediaFrame& frame) override;

private:
    /// A whole number of frames of samples between -1 and 1.
    struct Ring {
        explicit Ring(size_t length) : samples(length), history(length) {}

        std::span<float> NextFrame();
        /// Fills history[j] with the sample j places before the next write, around the ring.
        void Unroll();

        std::vector<float> samples;
        std::vector<float> history;
        size_t position = 0;
    };

    void OnFinalRelease() override { AssertNotActive(); }
    void Correlate();

    /// Lag 0 comes last.
    std::vector<float> correlation_;
    std::vector<float> sums_;
    const float alpha_;
    Ring sent_;
    Ring received_;
    std::minstd_rand random_{std::random_device()()};
    G711Frame frameBuffer_{};
};

}  // namespace zelmo
