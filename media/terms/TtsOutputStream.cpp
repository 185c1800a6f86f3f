#include "media/terms/TtsOutputStream.h"

#include <algorithm>
#include <thread>

#include "common/Format.h"
#include "services/Log.h"
#include "services/PublicMethod.h"

namespace zelmo {
namespace {

using namespace std::chrono_literals;
using platform::VoiceEvent;

constexpr int kMostPendingFrames = 50;

}  // namespace

void LeaveBreadcrumb(const char* method, std::source_location where) {
    ErrorLog()->Write(FormatString("%s file %s line %i", method, where.file_name(), where.line()), LogLevel::Verbose);
}

TtsOutputStream::TtsOutputStream(std::string playerName, ComPtr<IPlayerEventHandler> handler)
    : playerName_(std::move(playerName)),
      handler_(std::move(handler)),
      delayBuffer_(2000ms),
      live_(this, "TtsOutputStream", "TtsOutputStream::TtsOutputStream", playerName_) {
    LeaveBreadcrumb("TtsOutputStream::TtsOutputStream");
}

std::optional<stack::PcmFrame> TtsOutputStream::TakeFrame() {
    if (pendingFrames_ == 0)
        return std::nullopt;
    const stack::PcmFrame frame = delayBuffer_.Get();
    --pendingFrames_;
    rtpSenderSamplesCount_ += frame.size();
    return frame;
}

void TtsOutputStream::Write(std::span<const int16_t> samples, const std::stop_token& stop) {
    for (const int16_t sample : samples) {
        block_[blockFill_++] = sample;
        if (blockFill_ < block_.size())
            continue;
        WriteOutputBuffer();
        // Polling spares the media thread a wake-up call for every frame.
        while (pendingFrames_ > kMostPendingFrames) {
            if (stop.stop_requested())
                return;
            std::this_thread::sleep_for(10ms);
        }
    }
}

void TtsOutputStream::Flush() {
    if (blockFill_ == 0)
        return;
    std::fill(block_.begin() + blockFill_, block_.end(), 0);
    WriteOutputBuffer();
}

void TtsOutputStream::WriteOutputBuffer() {
    delayBuffer_.Put(block_);
    ++pendingFrames_;
    blockFill_ = 0;
}

void TtsOutputStream::Notify(std::queue<VoiceEvent>& events, const std::stop_token& stop) {
    Log(LogModule::General, LogLevel::Debug, playerName_.c_str(), ">> TtsOutputStream::Notify()");
    for (; reporting_ && !events.empty() && !stop.stop_requested(); events.pop())
        CatchAll("TtsOutputStream::Notify", [&] { Report(events.front()); });
}

void TtsOutputStream::Report(const VoiceEvent& event) {
    switch (event.kind) {
        case VoiceEvent::Kind::Viseme:
            ReportViseme(event);
            break;
        case VoiceEvent::Kind::EndOfInput:
            Log(LogModule::General, LogLevel::Debug, playerName_.c_str(),
                ">> TtsOutputStream::Notify(): SPEI_END_INPUT_STREAM");
            handler_->OnEndOfFile();
            break;
        case VoiceEvent::Kind::Failure:
            constexpr const char* kError = "the voice cannot speak the text";
            Log(LogModule::General, LogLevel::Error, playerName_.c_str(), "TTS player error: %s", kError);
            handler_->OnError(Bstr(kError));
            break;
    }
}

void TtsOutputStream::ReportViseme(const VoiceEvent& event) {
    // The host times the viseme by the counters' difference. So one that has waited in the queue reports what had been
    // written when it happened, and is due at once if that audio has left already.
    const uint32_t sent = rtpSenderSamplesCount_;
    const uint32_t written = std::max(event.position, sent);
    Log(LogModule::General, LogLevel::Debug, playerName_.c_str(),
        ">> TtsOutputStream::Notify(): SPEI_VISEME   viseme = %i, ttsOutputSamplesCount = %i, "
        "rtpSenderSamplesCount = %i",
        event.viseme, written, sent);
    handler_->OnTtsNotification(Bstr(FormatString("<ttsNotification> <viseme id=\"%i\" ttsOutputSamplesCount=\"%i\" "
                                                  "rtpSenderSamplesCount=\"%i\" /></ttsNotification>",
                                                  event.viseme, written, sent)));
}

}  // namespace zelmo
