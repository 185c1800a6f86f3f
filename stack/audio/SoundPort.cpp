#include "stack/audio/SoundPort.h"

#include <portaudio.h>

#include <algorithm>
#include <mutex>

#include "platform/Library.h"
#include "stack/Log.h"

namespace zelmo::stack {
namespace {

constexpr double kSampleRate = 8000;
/// The device's own buffering. Less makes it run dry on a busy computer.
constexpr PaTime kLatencySeconds = 0.06;

/// Loaded on first use: with the sound libraries behind it, it would cost every host 1.7 MB of memory.
struct PortAudio {
    PortAudio() {
        platform::Library library = platform::Library::Load("libportaudio.so.2");
        library.Pin();
        isLoaded = library.Find("Pa_Initialize", initialize) && library.Find("Pa_Terminate", terminate) &&
                   library.Find("Pa_GetDefaultInputDevice", defaultInput) &&
                   library.Find("Pa_GetDefaultOutputDevice", defaultOutput) && library.Find("Pa_OpenStream", open) &&
                   library.Find("Pa_StartStream", start) && library.Find("Pa_StopStream", stop) &&
                   library.Find("Pa_CloseStream", close) && library.Find("Pa_GetErrorText", errorText);
    }

    /// PortAudio's functions are not for several threads at once.
    std::mutex mutex;
    bool isLoaded;
    decltype(&Pa_Initialize) initialize;
    decltype(&Pa_Terminate) terminate;
    decltype(&Pa_GetDefaultInputDevice) defaultInput;
    decltype(&Pa_GetDefaultOutputDevice) defaultOutput;
    decltype(&Pa_OpenStream) open;
    decltype(&Pa_StartStream) start;
    decltype(&Pa_StopStream) stop;
    decltype(&Pa_CloseStream) close;
    decltype(&Pa_GetErrorText) errorText;
};

PortAudio& ThePortAudio() {
    static PortAudio portAudio;
    return portAudio;
}

Status ToStatus(PaError error) {
    if (error == paNoError)
        return Status::Success;
    Log(kLogError, "SoundPort", "PortAudio error %i: %s", error, ThePortAudio().errorText(error));
    return Status::AudioDeviceError;
}

PaStreamParameters MonoOn(PaDeviceIndex device) {
    return {device, 1, paInt16, kLatencySeconds, nullptr};
}

int OnSound(const void* input, void* output, unsigned long /*frameCount*/, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags, void* userData) {
    auto& listener = *static_cast<SoundPort::Listener*>(userData);
    if (input) {
        PcmFrame captured;
        std::copy_n(static_cast<const int16_t*>(input), kFrameSamples, captured.begin());
        listener.OnSoundCapture(captured);
    }
    std::ranges::copy(listener.OnSoundPlayback(), static_cast<int16_t*>(output));
    return paContinue;
}

}  // namespace

Status SoundPort::Create(Direction direction, Listener& listener, std::unique_ptr<SoundPort>& port) {
    if (!ThePortAudio().isLoaded)
        return Status::NoAudioSystem;
    std::unique_ptr<SoundPort> created(new SoundPort);
    const Status status = created->Start(direction, listener);
    if (status == Status::Success)
        port = std::move(created);
    return status;
}

Status SoundPort::Start(Direction direction, Listener& listener) {
    PortAudio& portAudio = ThePortAudio();
    std::lock_guard lock(portAudio.mutex);
    if (const Status status = ToStatus(portAudio.initialize()); status != Status::Success)
        return status;
    isInitialized_ = true;

    const bool captures = direction == Direction::CaptureAndPlayback;
    const PaStreamParameters input = MonoOn(portAudio.defaultInput());
    const PaStreamParameters output = MonoOn(portAudio.defaultOutput());
    if (output.device == paNoDevice || (captures && input.device == paNoDevice))
        return Status::NoDefaultAudioDevice;

    const PaError error = portAudio.open(&stream_, captures ? &input : nullptr, &output, kSampleRate, kFrameSamples,
                                         paNoFlag, OnSound, &listener);
    return ToStatus(error == paNoError ? portAudio.start(stream_) : error);
}

SoundPort::~SoundPort() {
    PortAudio& portAudio = ThePortAudio();
    std::lock_guard lock(portAudio.mutex);
    if (stream_) {
        // Closing a running stream would cancel its thread, perhaps inside the listener.
        portAudio.stop(stream_);
        portAudio.close(stream_);
    }
    if (isInitialized_)
        portAudio.terminate();
}

}  // namespace zelmo::stack
