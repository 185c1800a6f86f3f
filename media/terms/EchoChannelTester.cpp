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

EchoChannelTester::EchoChannelTester(long bufferLengthMs, float smoothing, std::string name)
    : TermObject("EchoChannelTester", std::move(name)),
      correlation_(std::make_shared<EchoCorrelation>(RingLength(bufferLengthMs), Alpha(smoothing))),
      sent_(correlation_->Curve().size()),
      received_(correlation_->Curve().size()) {}

void EchoChannelTester::DestroyInternal() {
    correlation_->Abandon();
    TermObject::DestroyInternal();
}

HRESULT EchoChannelTester::GetCorrelation(long* address) {
    return ExclusiveGetter("EchoChannelTester::GetCorrelation", "address", address,
                           [&] { return reinterpret_cast<long>(correlation_->Curve().data()); });
}

HRESULT EchoChannelTester::GetLength(long* length) {
    return ExclusiveGetter("EchoChannelTester::GetLength", "length", length,
                           [&] { return static_cast<long>(correlation_->Curve().size()); });
}

HRESULT EchoChannelTester::Reset() {
    return ExclusiveMethod("EchoChannelTester::Reset", [&] { correlation_->Reset(); });
}

bool EchoChannelTester::GetFrame(MediaFrame& frame) {
    constexpr unsigned kImpulsesBelow = 10;
    correlation_->CopyAhead(sent_, received_);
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
    correlation_->CopyAhead(sent_, received_);
    std::transform(codes.begin(), codes.end(), received_.NextFrame().begin(),
                   [](uint8_t code) { return kALaw.Decode(code) / 32768.0F; });
    if (beginsRing)
        correlation_->Begin(sent_, received_);
    return true;
}

}  // namespace zelmo
