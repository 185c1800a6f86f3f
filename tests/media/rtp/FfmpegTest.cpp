// RTP to and from an implementation that is not ours.
#include "tests/media/rtp/RtpFixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

/// ffmpeg as the remote party of AudioSdp: it writes what it hears in that time to heard.raw, with the options before.
std::vector<std::string> FfmpegListener(const TemporaryFolder& folder, int payloadType, double seconds,
                                        const std::vector<std::string>& options = {}) {
    WriteTextFile(folder / "peer.sdp", RemoteSdp("m=audio 4000 RTP/AVP " + std::to_string(payloadType)));
    std::vector<std::string> command{"ffmpeg", "-protocol_whitelist", "file,udp,rtp", "-analyzeduration", "1", "-i"};
    command.push_back(folder / "peer.sdp");
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-t", std::to_string(seconds), "-f", "s16le", folder / "heard.raw"});
    return command;
}

/// Once its RTCP port is open, which it opens after the RTP port.
bool FfmpegListens() {
    return WaitUntil([] { return RunCommand({"ss", "-uan"}).find(":4001 ") != std::string::npos; });
}

struct Format {
    int payloadType;
    const char* encoder;
    int samplesPerPacket;
    double leastSignalToNoise;
};

class FfmpegTest : public RtpFixture, public testing::WithParamInterface<Format> {
protected:
    static constexpr int kTicks = 180;

    FfmpegTest() {
        // Nothing here runs in real time, so the jitter buffer must hold it all.
        termSettings->Set(Setting::JitterBufferMaxMs, 5000);
        host.settings->Set(Setting::SendSilenceWhenIdle, 0);
        term = Answer(AudioSdp(std::to_string(GetParam().payloadType)));
    }
    ~FfmpegTest() override { Finish(term); }

    void RunEncoder(const std::string& container, const std::string& output) const {
        WriteFile(folder / "speech.raw", ToBytes(speech));
        RunCommand({"ffmpeg", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", folder / "speech.raw", "-af",
                    "asetnsamples=" + std::to_string(GetParam().samplesPerPacket), "-c:a", GetParam().encoder, "-f",
                    container, output});
    }

    void ExpectSpeech(const Pcm& heard) const {
        ASSERT_EQ(heard.size(), speech.size());
        EXPECT_GT(SignalToNoise(speech, heard, BestLag(speech, heard, 240)), GetParam().leastSignalToNoise);
    }

    const Pcm speech = SpeechLasting(kTicks / 100.0);
    TemporaryFolder folder;
    ComPtr<ILocalRTPTerm> term;
};

TEST_P(FfmpegTest, WeHearItsSpeech) {
    const Format& format = GetParam();
    auto probe = ProbeTerm::Make("probe", format.payloadType);
    Connect(term, probe);
    if (format.payloadType == PayloadType::G723) {
        // ffmpeg reads G.723.1 from RTP but cannot put it there, so its frames are packed here.
        RunEncoder("g723_1", folder / "speech.g723");
        const Bytes frames = ReadFile(folder / "speech.g723");
        const UdpPeer peer("127.0.0.3", 4000);
        const auto count = static_cast<uint16_t>(frames.size() / 24);
        for (uint16_t n = 0; n < count; ++n)
            Deliver(peer, Rtp{4, n, n * 240U, 1111, false, {frames.begin() + n * 24, frames.begin() + (n + 1) * 24}});
    } else {
        RunEncoder("rtp", "rtp://127.0.0.2:16000?localaddr=127.0.0.3&localport=4000");
    }
    for (int tick = 0; tick < kTicks + 10; ++tick) {
        Settle();
        host.Tick();
    }
    ExpectSpeech(Decode(format.payloadType, probe->Sent()));
    Finish(probe);
}

TEST_P(FfmpegTest, ItHearsOurSpeech) {
    const Format& format = GetParam();
    Process ffmpeg(FfmpegListener(folder, format.payloadType, kTicks / 100.0));
    ASSERT_TRUE(FfmpegListens()) << ffmpeg.Output();

    // It stops at the first packet beyond its time.
    auto probe =
        ProbeTerm::Make("probe", format.payloadType, Encode(format.payloadType, SpeechLasting(kTicks / 100.0 + 0.3)));
    Connect(probe, term);
    host.Tick(kTicks + 30);
    ASSERT_EQ(ffmpeg.Wait(), 0) << ffmpeg.Output();
    ExpectSpeech(ToPcm(ReadFile(folder / "heard.raw")));
    Finish(probe);
}

using FfmpegHoldTest = RtpFixture;

// RFC 3550 section 5.1, as a receiver that follows it hears a hold: the speech on either side, and the silence between.
TEST_F(FfmpegHoldTest, ItHearsAHoldAsTheSilenceThatItLasted) {
    constexpr int kPartTicks = 100;
    host.settings->Set(Setting::SendSilenceWhenIdle, 0);
    auto term = Answer(AudioSdp("8"));
    const TemporaryFolder folder;
    // It places what it hears by the timestamps, and fills the gaps with silence.
    Process ffmpeg(FfmpegListener(folder, PayloadType::Pcma, 3 * kPartTicks / 100.0, {"-af", "aresample=async=1"}));
    ASSERT_TRUE(FfmpegListens()) << ffmpeg.Output();

    const Pcm speech = SpeechLasting(3.3);
    auto probe = ProbeTerm::Make("probe", PayloadType::Pcma, Encode(PayloadType::Pcma, speech));
    Connect(probe, term);
    host.Tick(kPartTicks);
    term->put_direction(MediaDirection::None);
    host.Tick(kPartTicks);
    term->put_direction(MediaDirection::SendReceive);
    host.Tick(kPartTicks + 30);
    ASSERT_EQ(ffmpeg.Wait(), 0) << ffmpeg.Output();
    const Pcm heard = ToPcm(ReadFile(folder / "heard.raw"));
    ASSERT_EQ(heard.size(), 3U * kPartTicks * kSamplesPerTick) << ffmpeg.Output();
    const size_t part = kPartTicks * kSamplesPerTick;
    EXPECT_GT(SignalToNoise(PcmView(speech).first(part), PcmView(heard).first(part)), 30);
    EXPECT_LT(LevelDb(PcmView(heard).subspan(part, part)), -60);
    EXPECT_GT(SignalToNoise(PcmView(speech).subspan(2 * part, part), PcmView(heard).subspan(2 * part, part)), 30);
    Finish(term, probe);
}

INSTANTIATE_TEST_SUITE_P(PayloadTypes, FfmpegTest,
                         testing::Values(Format{0, "pcm_mulaw", 160, 30}, Format{8, "pcm_alaw", 160, 30},
                                         Format{4, "g723_1", 240, 3}),
                         [](const auto& instance) { return instance.param.encoder; });

}  // namespace
}  // namespace zelmo::test
