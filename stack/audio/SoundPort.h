#pragma once

#include <memory>

#include "stack/Status.h"
#include "stack/audio/DelayBuffer.h"

namespace zelmo::stack {

/// A running stream on the computer's default sound devices, in frames of 10 ms at 8 kHz. Destroying it stops the
/// sound thread, and so must not be done from there.
class SoundPort {
public:
    enum class Direction { CaptureAndPlayback, Playback };

    /// Called on the sound device's thread, which must not be kept waiting.
    class Listener {
    public:
        virtual void OnSoundCapture(const PcmFrame& frame) noexcept = 0;
        virtual PcmFrame OnSoundPlayback() noexcept = 0;

    protected:
        ~Listener() = default;
    };

    /// NoDefaultAudioDevice when a direction has no device. The listener must outlive the port.
    static Status Create(Direction direction, Listener& listener, std::unique_ptr<SoundPort>& port);
    SoundPort(const SoundPort&) = delete;
    ~SoundPort();

private:
    SoundPort() = default;
    Status Start(Direction direction, Listener& listener);

    bool isInitialized_ = false;
    void* stream_ = nullptr;
};

}  // namespace zelmo::stack
