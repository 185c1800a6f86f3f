#pragma once

#include <mutex>

#include "media/terms/TtsPlayer.h"
#include "media/terms/TwoStepTask.h"

namespace zelmo {

/// Loads a text-to-speech player's voice and sets it speaking on a worker, then hands it to the player.
class TtsPlayerCreateTask final : public TwoStepTask<TtsPlayer> {
public:
    TtsPlayerCreateTask(TtsPlayer& player, std::u16string text, std::string voiceName, IPlayerEventHandler& handler);

private:
    bool Prepare() override;
    void HandOver(TtsPlayer& player) override;
    void OnCancel() override;

    /// These two raise the text for the host.
    platform::Synthesizer ChooseVoice() const;
    void Speak(platform::Synthesizer synthesizer);
    void ReportError(const std::string& error);

    const std::u16string text_;
    const std::string voiceName_;
    const std::string playerName_;
    const ComPtr<IPlayerEventHandler> handler_;
    std::shared_ptr<TtsOutputStream> stream_;
    /// The voice speaks from the first step on, and the host may let go of the player meanwhile, on any thread.
    std::mutex voiceMutex_;
    std::unique_ptr<platform::Voice> voice_;
};

}  // namespace zelmo
