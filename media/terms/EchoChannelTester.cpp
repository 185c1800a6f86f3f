#include "media/terms/EchoChannelTester.h"

#include "services/ExclusiveMethod.h"

namespace zelmo {
namespace {

size_t RingLength(long bufferLengthMs) {
    Assert(bufferLengthMs > 0, "bufferLength > 0");
    Assert(bufferLengthMs <= INT32_MAX / (kSampleRate / 1000), "bufferLength * 8 <= INT_MAX");
    return (bufferLengthMs + kTickMs - 1) / kTickMs * kSamplesPerTick;
}

float Alpha(float smoothing) {
    Assert(smoothing > 0, "smoothing > 0");
    return 1 - 1 / smoothing;
}

}  // namespace

std::span<float> EchoChannelTester::Ring::NextFrame() {
    const auto frame = std::span(samples).subspan(position, kSamplesPerTick);
    position = (position + kSamplesPerTick) % samples.size();
    return frame;
}

void EchoChannelTester::Ring::Unroll() {
    for (size_t j = 0; j < samples.size(); ++j)
        history[j] = samples[(position + samples.size() - j) % samples.size()];
}

EchoChannelTester::EchoChannelTester(long bufferLengthMs, float smoothing, std::string name)
    : TermObject("EchoChannelTester", std::move(name)),
      correlation_(RingLength(bufferLengthMs)),
      sums_(correlation_.size()),
      alpha_(Alpha(smoothing)),
      sent_(correlation_.size()),
      received_(correlation_.size()) {}

HRESULT EchoChannelTester::GetCorrelation(long* address) {
    return ExclusiveGetter("EchoChannelTester::GetCorrelation", "address", address,
                           [&] { return reinterpret_cast<long>(correlation_.data()); });
}

HRESULT EchoChannelTester::GetLength(long* length) {
    return ExclusiveGetter("EchoChannelTester::GetLength", "length", length,
                           [&] { return static_cast<long>(correlation_.size()); });
}

HRESULT EchoChannelTester::Reset() {
    return ExclusiveMethod("EchoChannelTester::Reset", [&] { std::fill(correlation_.begin(), correlation_.end(), 0); });
}

bool EchoChannelTester::GetFrame(MediaFrame& frame) {
    constexpr unsigned kImpulsesBelow = 10;
    const std::span<float> samples = sent_.NextFrame();
    std::fill(samples.begin(), samples.end(), -1);
    for (auto impulses = random_() % kImpulsesBelow; impulses > 0; --impulses)
        samples[random_() % samples.size()] = 1;
    std::transform(samples.begin(), samples.end(), frameBuffer_.begin(),
                   [](float sample) { return kALaw.Encode(static_cast<int16_t>(sample * INT16_MAX)); });
    frame = {frameBuffer_, PayloadType::Pcma};
    return true;
}

bool EchoChannelTester::PutFrame(const MediaFrame& frame) {
    Assert(frame.payloadType == PayloadType::Pcma, "frame->payloadType == EchoChannelTester_payloadType");
    const bool beginsRing = received_.position == 0;
    const G711Frame codes = PadG711Frame(frame);
    std::transform(codes.begin(), codes.end(), received_.NextFrame().begin(),
                   [](uint8_t code) { return kALaw.Decode(code) / 32768.0F; });
    if (beginsRing)
        Correlate();
    return true;
}

void EchoChannelTester::Correlate() {
    const size_t length = correlation_.size();
    sent_.Unroll();
    received_.Unroll();

    // The sum of a lag runs over received[k] * sent[k + lag]. With the lags as the inner loop every sum still grows
    // in the order of k, but many grow at once, which keeps a one-second ring within a tick.
    std::fill(sums_.begin(), sums_.end(), 0);
    for (size_t k = 0; k < length; ++k) {
        const float heard = received_.history[k];
        const float* sent = &sent_.history[k];
        float* sums = sums_.data();
        for (size_t lag = 0; lag < length - k; ++lag)
            sums[lag] += sent[lag] * heard;
    }

    for (size_t lag = 0; lag < length; ++lag) {
        float& value = correlation_[length - 1 - lag];
        value = alpha_ * value + (1 - alpha_) * (sums_[lag] / static_cast<float>(length - lag));
    }
}

}  // namespace zelmo
