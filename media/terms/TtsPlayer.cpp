#include "media/terms/TtsPlayer.h"

#include "media/terms/TtsPlayerCreateTask.h"
#include "services/Log.h"
#include "services/Resources.h"

namespace zelmo {

TtsPlayer::TtsPlayer(std::string name) : TermObject("TtsPlayer", std::move(name)) {}

TtsPlayer::~TtsPlayer() {
    Trace(Name().c_str(), "<< TtsPlayer::dtor()");
}

void TtsPlayer::Create(std::u16string text, std::string voiceName, IPlayerEventHandler& handler) {
    LeaveBreadcrumb("TtsPlayer::Create");
    CheckInactive();
    createTask_ = MakeCom<TtsPlayerCreateTask>(*this, std::move(text), std::move(voiceName), handler);
    createTask_->Start();
    signalizationThread.Report();
}

void TtsPlayer::Start(std::unique_ptr<platform::Voice> voice, std::shared_ptr<TtsOutputStream> stream) {
    const WriteAccess access("TtsPlayer::Start");
    ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
    if (GetState() != State::Active)
        return;
    voice_ = std::move(voice);
    stream_ = std::move(stream);
    stream_->StartReporting();
    voice_->NotifyAgain();
}

bool TtsPlayer::GetFrame(MediaFrame& frame) {
    const std::optional<stack::PcmFrame> samples = stream_->TakeFrame();
    if (samples)
        frame = EncodeALawFrame(*samples, frame_);
    return samples.has_value();
}

void TtsPlayer::DestroyInternal() {
    Trace(Name().c_str(), ">> TtsPlayer::Destroy()");
    const WriteAccess access("TtsPlayer::Destroy");
    StopMediaFlow();
    voice_.reset();
}

void TtsPlayer::OnFinalRelease() {
    signalizationThread.Report();
    Trace(Name().c_str(), ">> TtsPlayer::dtor()");
    LeaveBreadcrumb("TtsPlayer::dtor");
    if (createTask_)
        createTask_->Cancel();
    AssertNotActive();
}

}  // namespace zelmo
