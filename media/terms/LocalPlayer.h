#pragma once

#include <vector>

#include "media/engine/TermObject.h"

namespace zelmo {

class PlayerOpenFileTask;

/// Plays one WAV file, frame by frame as it is stored, or one A-law WAV image. After the last pass it tells the host,
/// from the media thread, and stays silent.
class LocalPlayer final : public TermObject<> {
public:
    /// A repeat count of 0 plays once, as 1 does.
    LocalPlayer(std::string name, uint32_t repeatCount, IPlayerEventHandler& handler);

    /// Opens the file on a worker; playing begins later, and failures go to the handler.
    void PlayFile(std::string path, int payloadType);
    /// Begins at once, with a copy of the image's data.
    void PlayMemory(const SAFEARRAY* wavFileData, std::string fileName);

    std::string GetDescription() const override;
    bool GetFrame(MediaFrame& frame) override;

private:
    friend class PlayerOpenFileTask;

    enum class Source {
        None,  ///< not yet, or no longer
        File,
        Image,
    };

    ~LocalPlayer() override;
    void OnFinalRelease() override;

    /// Takes a file that stands at its first data byte.
    void StartFile(platform::File file, std::string fileName, uint32_t dataSize);
    /// Empty at the end of a pass.
    std::span<const uint8_t> NextFrame();
    /// False when there is to be no further pass.
    bool Rewind();
    void End();

    const ComPtr<IPlayerEventHandler> handler_;
    const uint32_t repeatCount_;
    ComPtr<PlayerOpenFileTask> openTask_;
    int payloadType_ = PayloadType::Pcma;
    std::string fileName_;

    /// The media thread's, once the term is active.
    Source source_ = Source::None;
    platform::File file_;
    uint64_t dataStart_ = 0;
    std::array<uint8_t, kMaxFrameBytes> frameBuffer_{};
    std::vector<uint8_t> image_;
    size_t dataSize_ = 0;
    size_t position_ = 0;
    uint32_t passes_ = 0;
};

}  // namespace zelmo
