#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "media/engine/TermObject.h"
#include "stack/audio/SoundPort.h"

namespace zelmo {

/// The computer's sound card as a term; a process has at most one. The media thread and the sound device's thread,
/// each with a clock of its own, meet only in the two delay buffers.
class LocalAudioDevice final : public TermObject<ILocalAudioDevice>, private stack::SoundPort::Listener {
public:
    /// Raises when there is a device already. One that cannot open the sound card is returned too, but stays inactive.
    static ComPtr<LocalAudioDevice> Create();

    HRESULT get_gain(double* gain) override;
    HRESULT put_gain(double gain) override;

    bool PutFrame(const MediaFrame& frame) override;
    bool GetFrame(MediaFrame& frame) override;

private:
    /// The right to be the process's one device.
    struct Claim {
        Claim();
        Claim(const Claim&) = delete;
        ~Claim();
    };

    LocalAudioDevice();

    void Open();
    void CloseSoundPort();
    void DestroyInternal() override;

    void OnSoundCapture(const stack::PcmFrame& frame) noexcept override;
    stack::PcmFrame OnSoundPlayback() noexcept override;

    std::optional<Claim> claim_{std::in_place};
    std::atomic<double> gain_ = 1.0;
    bool captureAvailable_ = false;
    /// What is captured before the term is ticked would only be delay.
    std::atomic<bool> running_ = false;
    stack::DelayBuffer playbackDelayBuffer_;
    stack::DelayBuffer captureDelayBuffer_;
    G711Frame capturedFrame_{};
    std::mutex soundPortMutex_;
    /// The last member, so that the sound thread stops before anything that it uses goes.
    std::unique_ptr<stack::SoundPort> soundPort_;
};

}  // namespace zelmo
