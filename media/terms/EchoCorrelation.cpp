#include "media/terms/EchoCorrelation.h"

#include <algorithm>

#include "common/TaskProcessor.h"
#include "services/MediaGatewayCommon.h"
#include "services/Payload.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

/// Copied before each frame, from each ring: whole frames and more than one, so that the copy stays ahead of the
/// writer.
constexpr size_t kCopyPiece = 50 * kSamplesPerTick;
/// Published under one hold of the lock.
constexpr size_t kPublishPiece = 65536;
/// Received samples between two looks at whether the run is still wanted.
constexpr size_t kSamplesPerLook = 256;

}  // namespace

std::span<float> SampleRing::NextFrame() {
    const auto frame = std::span(samples).subspan(position, kSamplesPerTick);
    position = (position + kSamplesPerTick) % samples.size();
    return frame;
}

class EchoCorrelation::Task final : public ProcessorTask {
public:
    explicit Task(std::shared_ptr<EchoCorrelation> correlation)
        : ProcessorTask("EchoChannelTester::Correlate"), correlation_(std::move(correlation)) {}

    void Process() override {
        correlation_->Correlate();
        correlation_->stage_ = Stage::Idle;
    }

private:
    const std::shared_ptr<EchoCorrelation> correlation_;
};

EchoCorrelation::EchoCorrelation(size_t length, float alpha)
    : alpha_(alpha), curve_(length), sums_(length), sent_(length), received_(length) {}

void EchoCorrelation::Reset() {
    std::ranges::fill(curve_, 0);
}

void EchoCorrelation::Begin(const SampleRing& sent, const SampleRing& received) {
    if (stage_ != Stage::Idle || abandoned_)
        return;
    sent_.start = sent.position;
    received_.start = received.position;
    sent_.copied = received_.copied = 0;
    stage_ = Stage::Copying;
    CopyAhead(sent, received);
}

void EchoCorrelation::CopyAhead(const SampleRing& sent, const SampleRing& received) {
    if (stage_ != Stage::Copying)
        return;
    const bool sentIsWhole = sent_.Advance(sent);
    if (!received_.Advance(received) || !sentIsWhole)
        return;
    stage_ = Stage::Correlating;
    const auto pool = Services().taskProcessor.Get();
    const auto task = ComPtr<ProcessorTask>::Adopt(new Task(shared_from_this()));
    if (!pool || Attempt([&] { pool->Enqueue(task); }))
        stage_ = Stage::Idle;
}

bool EchoCorrelation::Copy::Advance(const SampleRing& ring) {
    const size_t length = samples.size();
    const size_t from = (start + copied) % length;
    const size_t count = std::min({kCopyPiece, length - copied, length - from});
    std::copy_n(ring.samples.begin() + from, count, samples.begin() + from);
    copied += count;
    return copied == length;
}

void EchoCorrelation::Copy::Unroll() {
    std::rotate(samples.begin(), samples.begin() + start, samples.end());
    std::reverse(samples.begin() + 1, samples.end());
}

void EchoCorrelation::Correlate() {
    const size_t length = curve_.size();
    sent_.Unroll();
    received_.Unroll();

    // The sum of a lag runs over received[k] * sent[k + lag]. With the lags as the inner loop every sum still grows
    // in the order of k, but many grow at once, which is kind to the cache.
    std::ranges::fill(sums_, 0);
    for (size_t k = 0; k < length; ++k) {
        if (k % kSamplesPerLook == 0 && IsAbandoned())
            return;
        const float heard = received_.samples[k];
        const float* sent = &sent_.samples[k];
        float* sums = sums_.data();
        for (size_t lag = 0; lag < length - k; ++lag)
            sums[lag] += sent[lag] * heard;
    }
    Publish();
}

void EchoCorrelation::Publish() {
    const size_t length = curve_.size();
    for (size_t first = 0; first < length; first += kPublishPiece) {
        if (IsAbandoned())
            return;
        const ReadAccess access("EchoChannelTester::Correlate");
        for (size_t lag = first; lag < std::min(first + kPublishPiece, length); ++lag) {
            float& value = curve_[length - 1 - lag];
            value = alpha_ * value + (1 - alpha_) * (sums_[lag] / static_cast<float>(length - lag));
        }
    }
}

// A gateway that stops waits for its workers.
bool EchoCorrelation::IsAbandoned() const {
    return abandoned_ || !Services().taskProcessor.Get();
}

}  // namespace zelmo
