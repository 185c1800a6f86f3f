#include "media/terms/TtsPlayerCreateTask.h"

#include "platform/File.h"
#include "services/Log.h"

namespace zelmo {

using platform::Synthesizer;

namespace {

// Hosts know these failures by the names of the Speech API's calls.
constexpr const char* kCreateVoice = "CoCreateInstance(CLSID_SpVoice, NULL, CLSCTX_ALL, IID_ISpVoice, (void **)&voice)";
constexpr const char* kSetVoice = "voice->SetVoice(token)";
constexpr const char* kSpeak = "voice->Speak(text, SPF_IS_XML | SPF_ASYNC, 0)";

void Check(bool succeeded, const char* call) {
    CheckHResult(succeeded ? S_OK : E_FAIL, call);
}

}  // namespace

TtsPlayerCreateTask::TtsPlayerCreateTask(TtsPlayer& player, std::u16string text, std::string voiceName,
                                         IPlayerEventHandler& handler)
    : TwoStepTask("TtsPlayerCreateTask", "TtsPlayerCreateTask::TtsPlayerCreateTask", player),
      text_(std::move(text)),
      voiceName_(std::move(voiceName)),
      playerName_(player.Name()),
      handler_(&handler) {}

bool TtsPlayerCreateTask::Prepare() {
    LeaveBreadcrumb("TtsPlayerCreateTask::Process");
    if (const ExceptionPtr failure = Attempt([&] { Speak(ChooseVoice()); })) {
        stream_.reset();
        ReportError(failure->Message());
        return false;
    }
    Log(LogModule::General, LogLevel::Info, playerName_.c_str(), "TTS player started speaking text '%s'",
        WideToAnsi(text_.c_str()).c_str());
    return true;
}

void TtsPlayerCreateTask::HandOver(TtsPlayer& player) {
    LeaveBreadcrumb("TtsPlayerCreateTask::Process");
    player.Start(std::move(voice_), std::move(stream_));
}

void TtsPlayerCreateTask::OnCancel() {
    const std::lock_guard lock(voiceMutex_);
    if (voice_)
        voice_->Stop();
}

Synthesizer TtsPlayerCreateTask::ChooseVoice() const {
    Check(Synthesizer::IsInstalled(), kCreateVoice);
    std::optional<Synthesizer> chosen;
    for (const char* description : Synthesizer::kVoiceNames) {
        Log(LogModule::General, LogLevel::Debug, playerName_.c_str(), "TTS player enumerating voice '%s'", description);
        if (description == voiceName_) {
            chosen = Synthesizer::Load(description);
            Check(chosen.has_value(), kSetVoice);
            Log(LogModule::General, LogLevel::Debug, playerName_.c_str(), "TTS player is using voice '%s'",
                description);
        }
    }
    if (!chosen)
        chosen = Synthesizer::Load(Synthesizer::kVoiceNames.front());
    Check(chosen.has_value(), kSpeak);
    return *chosen;
}

void TtsPlayerCreateTask::Speak(Synthesizer synthesizer) {
    stream_ = std::make_shared<TtsOutputStream>(playerName_, handler_);
    try {
        auto voice = std::make_unique<platform::Voice>(*Services().voiceThreads.Require(), synthesizer, text_, stream_);
        const std::lock_guard lock(voiceMutex_);
        voice_ = std::move(voice);
    } catch (const std::exception&) {
        CheckHResult(E_OUTOFMEMORY, kSpeak);
    }
}

void TtsPlayerCreateTask::ReportError(const std::string& error) {
    const int lastError = static_cast<int>(platform::LastError());
    Log(LogModule::General, LogLevel::Error, playerName_.c_str(),
        "TTS player error: %s. text: '%s' GetLastError() = %i", error.c_str(), WideToAnsi(text_.c_str()).c_str(),
        lastError);
    handler_->OnError(Bstr(error));
}

}  // namespace zelmo
