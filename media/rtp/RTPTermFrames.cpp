// The RTP term towards the media processor: frames in both directions, and the voice processor that may change them.
#include <algorithm>

#include "media/rtp/RTPTerm.h"
#include "services/Log.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

constexpr double kFrameLimitMs = 20;
constexpr uint32_t kClockCallsPerCheck = 100;
constexpr uint32_t kLongIdleMs = 10000;

bool IsG711Silence(std::span<const uint8_t> bytes) {
    return std::ranges::adjacent_find(bytes, std::not_equal_to()) == bytes.end();
}

}  // namespace

bool RTPTerm::PutFrame(const MediaFrame& frame) {
    mediaThreads.Report();
    Assert(session_, kSessionExists);
    if (!Sends(parameters_->direction))
        return false;

    const ScopedDelay delay(DelayLog(), "RTPTerm::PutFrame", Name().c_str(), "sending RTP audio frame", kFrameLimitMs,
                            kFrameLimitMs);
    if (IsG711(parameters_->payloadType)) {
        SendG711(frame);
    } else {
        pjmedia_stream_send_payload(*stream_, frame.data);
        statistics_.transmitted += stream_->Info().parameters.frameMs;
    }
    return true;
}

// Two frames make a packet, which halves the packet rate.
void RTPTerm::SendG711(const MediaFrame& frame) {
    // A copy, since the frame may be the silent one that all terms share.
    G711Frame bytes = PadG711Frame(frame);
    if (voiceProcessor_ && !voiceProcessorOnReceived_)
        voiceProcessor_->Process(bytes, parameters_->payloadType);
    std::ranges::copy(bytes, &sendBuffer_[sendFill_]);
    sendFill_ = (sendFill_ + bytes.size()) % sendBuffer_.size();
    if (sendFill_ != 0)
        return;

    CheckPjStatus(nullptr, pjmedia_stream_send_payload(*stream_, sendBuffer_));
    constexpr int kPacketMs = 2 * kTickMs;
    statistics_.transmitted += kPacketMs;
    if (!IsG711Silence(sendBuffer_))
        statistics_.transmittedNonSilence += kPacketMs;
}

bool RTPTerm::GetFrame(MediaFrame& frame) {
    mediaThreads.Report();
    Assert(session_, kSessionExists);
    if (!Receives(parameters_->direction))
        return false;

    size_t size = 0;
    {
        const ScopedDelay delay(DelayLog(), "RTPTerm::GetFrame", Name().c_str(), "polling jitter buffer", kFrameLimitMs,
                                kFrameLimitMs);
        CheckPjStatus(nullptr, pjmedia_stream_get_payload(*stream_, receiveBuffer_, size));
    }
    const std::span<uint8_t> bytes(receiveBuffer_.data(), size);
    frame = {bytes, parameters_->payloadType};
    if (voiceProcessor_ && voiceProcessorOnReceived_)
        voiceProcessor_->Process(bytes, frame.payloadType);

    const int frameMs = stream_->Info().parameters.frameMs;
    statistics_.shed += int64_t{stream_->TakeShedFrames()} * frameMs;
    if (bytes.empty()) {
        statistics_.missing += frameMs;
        return false;
    }
    statistics_.received += frameMs;
    if (IsG711(frame.payloadType) && !IsG711Silence(bytes))
        statistics_.receivedNonSilence += frameMs;
    if (frame.payloadType == PayloadType::G729 && bytes.size() == kG729SilenceDescriptorBytes &&
        !std::exchange(silenceDescriptorsLogged_, true)) {
        Log(LogModule::Media, LogLevel::Info, Name().c_str(),
            "RTP term receives silence descriptors of G.729 Annex B, heard as comfort noise");
    }
    MarkActivity();
    return true;
}

void RTPTerm::Clock(int elapsedMs, uint32_t tick) {
    if (stream_)
        pjmedia_stream_clock(*stream_, elapsedMs);
    statistics_.duration += elapsedMs;
    if (++clockCalls_ % kClockCallsPerCheck != 0 || !parameters_ || !Receives(parameters_->direction))
        return;
    if (const uint32_t idleMs = tick - lastActivity_; idleMs > kLongIdleMs)
        Log(LogModule::Media, LogLevel::Debug, Name().c_str(), "RTP term does not receive media for %ums", idleMs);
}

void RTPTerm::MarkActivity() {
    lastActivity_ = platform::GetTickCount();
}

uint32_t RTPTerm::IdleMs() const {
    // Read before the clock, or a frame that arrives in between would lie in the future.
    const uint32_t lastActivity = lastActivity_;
    return platform::GetTickCount() - lastActivity;
}

HRESULT RTPTerm::CreateVoiceProcessor(VARIANT_BOOL received, double factor) {
    static constexpr const char* kMethod = "RTPTerm::CreateVoiceProcessor";
    return PublicMethod(kMethod, [&] {
        lease_->RequireUsable();
        const WriteAccess access(kMethod);
        voiceProcessorOnReceived_ = received != 0;
        if (voiceProcessor_)
            voiceProcessor_->SetFactor(factor);
        else
            voiceProcessor_ = std::make_unique<VoiceProcessor>(factor);
    });
}

HRESULT RTPTerm::DestroyVoiceProcessor() {
    static constexpr const char* kMethod = "RTPTerm::DestroyVoiceProcessor";
    return PublicMethod(kMethod, [&] {
        const WriteAccess access(kMethod);
        voiceProcessor_.reset();
    });
}

}  // namespace zelmo
