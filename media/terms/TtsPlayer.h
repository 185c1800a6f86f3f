#pragma once

#include "media/engine/TermObject.h"
#include "media/terms/TtsOutputStream.h"

namespace zelmo {

class TtsPlayerCreateTask;

/// Speaks one text. The host hears of visemes and of the end on the voice's thread; after the end the player stays
/// silent.
class TtsPlayer final : public TermObject<> {
public:
    explicit TtsPlayer(std::string name);

    /// Makes the voice on a worker; speaking begins later, and failures go to the handler. A voice name that is not
    /// installed gives the default voice.
    void Create(std::u16string text, std::string voiceName, IPlayerEventHandler& handler);

    std::string GetDescription() const override { return "TTS"; }
    bool GetFrame(MediaFrame& frame) override;

private:
    friend class TtsPlayerCreateTask;

    ~TtsPlayer() override;
    void DestroyInternal() override;
    void OnFinalRelease() override;

    void Start(std::unique_ptr<platform::Voice> voice, std::shared_ptr<TtsOutputStream> stream);

    ComPtr<TtsPlayerCreateTask> createTask_;
    /// These two change under the resources write lock.
    std::unique_ptr<platform::Voice> voice_;
    std::shared_ptr<TtsOutputStream> stream_;
    G711Frame frame_{};
};

}  // namespace zelmo
