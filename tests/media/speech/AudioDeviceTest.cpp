#include <gmock/gmock.h>

#include "tests/host/Terms.h"
#include "tests/support/SoundCard.h"

namespace zelmo::test {
namespace {

using testing::IsEmpty;

constexpr double kFrequency = 500;
constexpr size_t kTonePeriod = 16;

Pcm ClippedTone(double amplitude, size_t samples) {
    Pcm tone = Decode(PayloadType::Pcma, Encode(PayloadType::Pcma, Tone(kFrequency, samples)));
    for (int16_t& sample : tone)
        sample = static_cast<int16_t>(std::clamp<double>(sample * amplitude / 8000, INT16_MIN, INT16_MAX));
    return tone;
}

/// Whether the audio's latest 50 ms are the test's tone at that amplitude.
bool EndsInTone(PcmView audio, double amplitude) {
    constexpr size_t kStretch = 400;
    if (audio.size() < kStretch)
        return false;
    const Pcm tone = ClippedTone(amplitude, kStretch);
    const PcmView latest = audio.last(kStretch);
    for (size_t lag = 0; lag < kTonePeriod; ++lag) {
        if (SignalToNoise(tone, latest, lag) > 25)
            return true;
    }
    return false;
}

class AudioDeviceTest : public testing::Test {
protected:
    ComPtr<ILocalAudioDevice> Start() {
        ComPtr<ILocalAudioDevice> device;
        Require(host->CreateWithLocalAudioDevice(host.log.Get(), host.settings.Get(), nullptr, device.Put()),
                "CreateWithLocalAudioDevice");
        host.StartSignalizationThread();
        return device;
    }

    ComPtr<ILocalMediaTerm> PlayTone(const ComPtr<ILocalAudioDevice>& device) {
        auto player =
            MakeMemoryPlayer(host, Encode(PayloadType::Pcma, Tone(kFrequency, 8000)), *MakeCom<PlayerEvents>(), 100);
        Connect(player, device);
        return player;
    }

    TestHost host;
};

TEST_F(AudioDeviceTest, AToneComesBackFromTheCaptureSideWithASaturatingGain) {
    const SoundCard card(SoundCard::Kind::Loopback);
    auto device = Start();
    const auto microphone = ProbeTerm::Make("microphone", PayloadType::Pcma);
    Connect(device, microphone);
    auto player = PlayTone(device);

    double gain = 0;
    EXPECT_EQ(device->get_gain(&gain), S_OK);
    EXPECT_EQ(gain, 1);
    for (const double wanted : {1.0, 0.5, 8.0}) {
        EXPECT_EQ(device->put_gain(wanted), S_OK);
        EXPECT_TRUE(WaitUntil([&] { return EndsInTone(Decode(PayloadType::Pcma, microphone->Sent()), 8000 * wanted); }))
            << wanted;
    }
    Finish(player, device);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(AudioDeviceTest, WithoutAMicrophoneItOnlyPlays) {
    const SoundCard card(SoundCard::Kind::PlaybackOnly);
    const TemporaryFolder folder;
    const Process recording = SoundCard::Record(folder / "played");
    auto device = Start();
    const auto microphone = ProbeTerm::Make("microphone", PayloadType::Pcma);
    Connect(device, microphone);
    auto player = PlayTone(device);

    EXPECT_TRUE(WaitUntil([&] { return EndsInTone(ToPcm(ReadFile(folder / "played")), 8000); }));
    EXPECT_THAT(microphone->Sent(), IsEmpty());
    EXPECT_EQ(host.log->Count("trying to create device with playback stream only"), 1u);
    Finish(player, device);
}

TEST_F(AudioDeviceTest, WithoutASoundCardTheDeviceIsThereButInactive) {
    const SoundCard card(SoundCard::Kind::Missing);
    const auto device = Start();
    ASSERT_TRUE(device);
    EXPECT_EQ(host.log->Count("exception in LocalAudioDevice::LocalAudioDevice unable to open sound device: No default "
                              "audio device (code = 420006)"),
              1u);
    Bstr status;
    Require(host->GetStatusHtml(status.Put()), "GetStatusHtml");
    EXPECT_THAT(status.Narrow(), testing::Not(testing::HasSubstr("audioDevice")));
    EXPECT_EQ(device.As<ILocalMediaTerm>()->Destroy(), S_OK);

    host.Stop();
    EXPECT_TRUE(Start()) << "a failed device does not stand in the way of another";
}

TEST_F(AudioDeviceTest, ThereIsOneAtATimeAndItsThreadEndsWithDestroyOrRelease) {
    const SoundCard card(SoundCard::Kind::Unpaced);
    host.Start();
    const size_t withoutSound = ThreadCount();
    const auto soundStops = [&] { return WaitUntil([&] { return ThreadCount() <= withoutSound; }); };
    host.Stop();

    auto device = Start();
    EXPECT_GT(ThreadCount(), withoutSound);
    device.Reset();
    EXPECT_TRUE(soundStops());
    host.Stop();

    device = Start();
    ASSERT_TRUE(device);
    host.Stop();
    EXPECT_FALSE(Start());
    EXPECT_EQ(host.log->Count("exception in MediaGateway::CreateLocalAudioDeviceInternal error in "
                              "LocalAudioDevice::LocalAudioDevice: audio device is already created"),
              1u);
    EXPECT_EQ(device.As<ILocalMediaTerm>()->Destroy(), S_OK);
    EXPECT_EQ(device.As<ILocalMediaTerm>()->Destroy(), S_OK);
    EXPECT_TRUE(soundStops());
}

}  // namespace
}  // namespace zelmo::test
