// The correlation curve of an echo tester, and the runs that update it.
//
// A run costs the square of the ring's length, seconds for a long ring, so it must not hold up a tick. The media
// thread copies the two rings as they stood when the run fell due, a piece before each frame that goes into them, and
// then a worker of the task pool correlates the copy and publishes the result under the resources lock for reading.
// The host's calls, which hold that lock for writing, see the curve between two such steps.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace zelmo {

/// Samples between -1 and 1, a whole number of frames of them. Only the media thread writes one.
struct SampleRing {
    explicit SampleRing(size_t length) : samples(length) {}

    std::span<float> NextFrame();

    std::vector<float> samples;
    size_t position = 0;  ///< of the next write, where the oldest sample is
};

/// Made with make_shared: a run under way keeps it, so that neither the tester's end nor a tick waits for the run.
class EchoCorrelation : public std::enable_shared_from_this<EchoCorrelation> {
public:
    /// Alpha is the weight of the curve's old value in each update.
    EchoCorrelation(size_t length, float alpha);

    /// Lag 0 comes last. The host reads it in place.
    std::span<float> Curve() { return curve_; }
    /// Under the resources lock for writing.
    void Reset();

    /// The media thread's, once per ring. While the last run still correlates, this one is left out.
    void Begin(const SampleRing& sent, const SampleRing& received);
    /// The media thread's, before each frame goes into either ring.
    void CopyAhead(const SampleRing& sent, const SampleRing& received);
    /// The run under way stops at its next step, and publishes nothing.
    void Abandon() { abandoned_ = true; }

private:
    enum class Stage {
        Idle,         ///< waits for the next run to fall due
        Copying,      ///< the media thread copies the rings, ahead of what is written into them
        Correlating,  ///< a worker owns the copies, and the curve's next update
    };

    /// A ring as it stood when the run fell due.
    struct Copy {
        explicit Copy(size_t length) : samples(length) {}
        /// Whole once it holds a ring's length.
        bool Advance(const SampleRing& ring);
        /// Orders the samples from the newest to the oldest.
        void Unroll();

        std::vector<float> samples;
        size_t start = 0;
        size_t copied = 0;
    };

    class Task;

    void Correlate();
    void Publish();
    bool IsAbandoned() const;

    const float alpha_;
    std::vector<float> curve_;
    std::vector<float> sums_;
    Copy sent_;
    Copy received_;
    std::atomic<Stage> stage_{Stage::Idle};
    std::atomic<bool> abandoned_{false};
};

}  // namespace zelmo
