// The player's disk work, which must hold up neither the host nor the signalization thread.
#pragma once

#include "media/terms/LocalPlayer.h"
#include "media/terms/TwoStepTask.h"

namespace zelmo {

class PlayerOpenFileTask final : public TwoStepTask<LocalPlayer> {
public:
    PlayerOpenFileTask(LocalPlayer& player, std::string path);

private:
    bool Prepare() override;
    void HandOver(LocalPlayer& player) override;

    /// These two raise the text for the host.
    void Open();
    void ReadHeader();
    void ReportError(const std::string& text);

    const std::string path_;
    const int payloadType_;
    const std::string playerName_;
    const ComPtr<IPlayerEventHandler> handler_;
    std::string fileName_;
    /// What the file holds, when that is why it cannot be played.
    std::string found_;
    platform::File file_;
    uint32_t dataSize_ = 0;
};

class PlayerCloseFileTask final : public ProcessorTask {
public:
    PlayerCloseFileTask(platform::File file, std::string closingText);

    void Process() override;

private:
    platform::File file_;
    std::string closingText_;
    LiveObject live_{this, "PlayerCloseFileTask", "PlayerCloseFileTask::PlayerCloseFileTask"};
};

}  // namespace zelmo
