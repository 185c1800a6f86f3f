#include "media/rtp/VoiceProcessor.h"

#include <algorithm>

#include "common/G711.h"
#include "services/Payload.h"

namespace zelmo {

void VoiceProcessor::SetFactor(double factor) {
    factor_ = factor > 0 ? static_cast<float>(std::min<double>(factor, kMaxFactor)) : 0;
}

void VoiceProcessor::Process(std::span<uint8_t> frame, int payloadType) {
    if (!IsG711(payloadType))
        return;
    const G711Law& law = payloadType == PayloadType::Pcma ? kALaw : kMuLaw;
    const size_t size = std::min(frame.size(), kFrameSamples);

    for (size_t i = 0; i < size; ++i)
        history_[writePosition_ + i] = law.Decode(frame[i]);
    FindPeriod();
    FillOutput();
    for (size_t i = 0; i < size; ++i)
        frame[i] = law.Encode(output_[i]);
    writePosition_ = (writePosition_ + kFrameSamples) % kHistorySamples;
}

void VoiceProcessor::FindPeriod() {
    const auto newest = history_.begin() + writePosition_;
    const size_t mark = std::max_element(newest, newest + kFrameSamples) - history_.begin();
    const size_t distance = (kHistorySamples + mark - lastMark_) % kHistorySamples;
    // No voice is pitched at 400 Hz or above: peaks that close belong to the same period.
    if (distance > kFrameSamples / 4) {
        periodLength_ = distance;
        for (size_t i = 0; i < distance; ++i)
            period_[i] = history_[(lastMark_ + i) % kHistorySamples];
    }
    lastMark_ = mark;
}

void VoiceProcessor::FillOutput() {
    for (int16_t& sample : output_) {
        if (readPosition_ == resampledLength_)
            ResamplePeriod();
        if (resampledLength_ == 0)
            return;
        sample = resampled_[readPosition_++];
    }
}

void VoiceProcessor::ResamplePeriod() {
    resampledLength_ = static_cast<size_t>(periodLength_ * factor_);
    readPosition_ = 0;
    for (size_t i = 0; i < resampledLength_; ++i)
        resampled_[i] = period_[static_cast<size_t>(i / factor_)];
}

}  // namespace zelmo
