#include "media/terms/LocalAudioDevice.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

using stack::SoundPort;

std::atomic<bool> deviceExists = false;

std::chrono::milliseconds MaxDelay(Setting setting) {
    constexpr std::chrono::milliseconds kUnit{8};
    constexpr int kDefaultUnits = 50;
    return kUnit * Services().GetIntSetting(setting, kDefaultUnits);
}

}  // namespace

LocalAudioDevice::Claim::Claim() {
    if (deviceExists.exchange(true))
        ThrowErrorIn("LocalAudioDevice::LocalAudioDevice", "audio device is already created");
}

LocalAudioDevice::Claim::~Claim() {
    deviceExists = false;
}

ComPtr<LocalAudioDevice> LocalAudioDevice::Create() {
    auto device = ComPtr<LocalAudioDevice>::Adopt(new LocalAudioDevice);
    if (!CatchException("LocalAudioDevice::LocalAudioDevice", [&] { device->Open(); })) {
        device->CloseSoundPort();
        device->claim_.reset();
    }
    return device;
}

LocalAudioDevice::LocalAudioDevice()
    : TermObject("LocalAudioDevice", "audioDevice"),
      playbackDelayBuffer_(MaxDelay(Setting::AudioDevicePlaybackBuffer)),
      captureDelayBuffer_(MaxDelay(Setting::AudioDeviceCaptureBuffer)) {}

void LocalAudioDevice::Open() {
    stack::Status status = SoundPort::Create(SoundPort::Direction::CaptureAndPlayback, *this, soundPort_);
    captureAvailable_ = status != stack::Status::NoDefaultAudioDevice;
    if (!captureAvailable_) {
        Log(LogModule::General, LogLevel::Debug, nullptr,
            "failed to create bidirectional audio device. trying to create device with playback stream only");
        status = SoundPort::Create(SoundPort::Direction::Playback, *this, soundPort_);
    }
    CheckPjStatus("unable to open sound device", status);
    ActivateOrChangeMediaFlow(true, PayloadType::Pcma);
    running_ = true;
}

void LocalAudioDevice::CloseSoundPort() {
    const std::lock_guard lock(soundPortMutex_);
    soundPort_.reset();
}

void LocalAudioDevice::DestroyInternal() {
    StopMediaFlow();
    CloseSoundPort();
}

HRESULT LocalAudioDevice::get_gain(double* gain) {
    return PublicMethod("LocalAudioDevice::get_gain", [&] {
        RequireArgument(gain, "gain", "LocalAudioDevice::get_gain");
        *gain = gain_;
    });
}

HRESULT LocalAudioDevice::put_gain(double gain) {
    gain_ = gain;
    return S_OK;
}

bool LocalAudioDevice::PutFrame(const MediaFrame& frame) {
    Assert(frame.payloadType == PayloadType::Pcma, "frame->payloadType == LocalAudioDevice_payloadType");
    stack::PcmFrame samples;
    std::ranges::transform(PadG711Frame(frame), samples.begin(),
                           [gain = gain_.load()](uint8_t code) { return Amplify(kALaw.Decode(code), gain); });
    playbackDelayBuffer_.Put(samples);
    return true;
}

bool LocalAudioDevice::GetFrame(MediaFrame& frame) {
    if (!captureAvailable_)
        return false;
    frame = EncodeALawFrame(captureDelayBuffer_.Get(), capturedFrame_);
    return true;
}

void LocalAudioDevice::OnSoundCapture(const stack::PcmFrame& frame) noexcept {
    if (running_)
        captureDelayBuffer_.Put(frame);
}

stack::PcmFrame LocalAudioDevice::OnSoundPlayback() noexcept {
    return playbackDelayBuffer_.Get();
}

}  // namespace zelmo
