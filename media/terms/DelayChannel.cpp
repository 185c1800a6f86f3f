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
    for (const uint8_t code : frame.data) {
        ring_[writePosition_] = gain_ == 1 ? code : kALaw.Encode(Amplify(kALaw.Decode(code), gain_));
        if (++writePosition_ == kRingSize)
            writePosition_ = 0;
    }
    backlog_ = std::min<long>(backlog_ + std::ssize(frame.data), kMaxWindowSamples);
    return true;
}

bool DelayChannel::GetFrame(MediaFrame& frame) {
    const long behind = std::max<long>(backlog_, kSamplesPerTick);
    backlog_ = behind - kSamplesPerTick;
    long position = (writePosition_ + kRingSize - delayMs_ * kSamplesPerMs - behind) % kRingSize;
    for (uint8_t& code : frameBuffer_) {
        code = ring_[position];
        if (++position == kRingSize)
            position = 0;
    }
    frame = {frameBuffer_, PayloadType::Pcma};
    return true;
}

}  // namespace zelmo
