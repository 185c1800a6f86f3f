#pragma once

#include <atomic>
#include <optional>
#include <source_location>
#include <string>

#include "common/Host.h"
#include "platform/voice/Voice.h"
#include "services/LiveObject.h"
#include "stack/audio/DelayBuffer.h"

namespace zelmo {

/// Writes a verbose line that shows how far a text-to-speech player has come.
void LeaveBreadcrumb(const char* method, std::source_location where = std::source_location::current());

/// Stands between a voice and its player: it buffers half a second of the voice's audio for the media thread, and
/// reports the voice's events to the host. It knows nothing of the player, which may therefore go at any moment, also
/// from inside such a report.
class TtsOutputStream final : public platform::VoiceOutput {
public:
    TtsOutputStream(std::string playerName, ComPtr<IPlayerEventHandler> handler);

    /// Until this is called, events stay queued in the voice. From any thread.
    void StartReporting() { reporting_ = true; }
    /// The next frame, unless the voice is behind or done. For the media thread.
    std::optional<stack::PcmFrame> TakeFrame();

    void Write(std::span<const int16_t> samples, const std::stop_token& stop) override;
    void Flush() override;
    void Notify(std::queue<platform::VoiceEvent>& events, const std::stop_token& stop) override;

private:
    void WriteOutputBuffer();
    void Report(const platform::VoiceEvent& event);
    void ReportViseme(const platform::VoiceEvent& event);

    const std::string playerName_;
    const ComPtr<IPlayerEventHandler> handler_;
    std::atomic<bool> reporting_ = false;

    /// The frame that Write is filling.
    stack::PcmFrame block_{};
    size_t blockFill_ = 0;
    stack::DelayBuffer delayBuffer_;
    /// Put into the delay buffer and not yet taken.
    std::atomic<int> pendingFrames_ = 0;
    std::atomic<uint32_t> rtpSenderSamplesCount_ = 0;
    LiveObject live_;
};

}  // namespace zelmo
