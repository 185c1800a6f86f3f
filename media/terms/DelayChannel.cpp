#include "media/terms/DelayChannel.h"

#include "services/ExclusiveMethod.h"

namespace zelmo {

HRESULT DelayChannel::get_delay(long* milliseconds) {
    return ExclusiveGetter("DelayChannel::get_delay", "milliseconds", milliseconds, [&] { return delayMs_; });
}

HRESULT DelayChannel::put_delay(long milliseconds) {
    return ExclusiveMethod("DelayChannel::put_delay",
                           [&] { delayMs_ = std::clamp(milliseconds, -kMaxDelayMs, kMaxDelayMs); });
}

HRESULT DelayChannel::get_gain(double* gain) {
    return ExclusiveGetter("DelayChannel::get_gain", "gain", gain, [&] { return gain_; });
}

HRESULT DelayChannel::put_gain(double gain) {
    return ExclusiveMethod("DelayChannel::put_gain", [&] { gain_ = gain; });
}

bool DelayChannel::PutFrame(const MediaFrame& frame) {
    Assert(frame.payloadType == PayloadType::Pcma, "frame->payloadType == DelayChannel_payloadType");
    // In at most two parts: up to the end of the ring, and from its start.
    for (std::span<const uint8_t> codes = frame.data; !codes.empty();) {
        const auto part = codes.first(std::min<size_t>(codes.size(), kRingSize - writePosition_));
        uint8_t* const out = ring_.data() + writePosition_;
        if (gain_ == 1)
            std::ranges::copy(part, out);
        else
            std::ranges::transform(part, out,
                                   [&](uint8_t code) { return kALaw.Encode(Amplify(kALaw.Decode(code), gain_)); });
        writePosition_ = (writePosition_ + std::ssize(part)) % kRingSize;
        codes = codes.subspan(part.size());
    }
    backlog_ = std::min<long>(backlog_ + std::ssize(frame.data), kMaxWindowSamples);
    return true;
}

bool DelayChannel::GetFrame(MediaFrame& frame) {
    // What did not come is silence, which goes into the ring like audio; else the channel would play a frame again.
    for (; backlog_ < kSamplesPerTick; ++backlog_) {
        ring_[writePosition_] = kALaw.Silence();
        writePosition_ = (writePosition_ + 1) % kRingSize;
    }
    const long behind = backlog_;
    backlog_ -= kSamplesPerTick;
    const long position = (writePosition_ + kRingSize - delayMs_ * kSamplesPerMs - behind) % kRingSize;
    const long first = std::min<long>(kSamplesPerTick, kRingSize - position);
    std::copy_n(ring_.begin() + position, first, frameBuffer_.begin());
    std::copy_n(ring_.begin(), kSamplesPerTick - first, frameBuffer_.begin() + first);
    frame = {frameBuffer_, PayloadType::Pcma};
    return true;
}

}  // namespace zelmo
