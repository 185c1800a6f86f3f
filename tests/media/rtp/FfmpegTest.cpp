// RTP to and from an implementation that is not ours.
#include "tests/media/rtp/RtpFixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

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
    WriteTextFile(folder / "peer.sdp", RemoteSdp("m=audio 4000 RTP/AVP " + std::to_string(format.payloadType)));
    Process ffmpeg({"ffmpeg", "-protocol_whitelist", "file,udp,rtp", "-analyzeduration", "1", "-i", folder / "peer.sdp",
                    "-t", std::to_string(kTicks / 100.0), "-f", "s16le", folder / "heard.raw"});
    ASSERT_TRUE(WaitUntil([] {
        return RunCommand({"ss", "-uan"}).find(":4001 ") != std::string::npos;
    })) << ffmpeg.Output();

    // It stops at the first packet beyond its time.
    auto probe =
        ProbeTerm::Make("probe", format.payloadType, Encode(format.payloadType, SpeechLasting(kTicks / 100.0 + 0.3)));
    Connect(probe, term);
    host.Tick(kTicks + 30);
    ASSERT_EQ(ffmpeg.Wait(), 0) << ffmpeg.Output();
    ExpectSpeech(ToPcm(ReadFile(folder / "heard.raw")));
    Finish(probe);
}

INSTANTIATE_TEST_SUITE_P(PayloadTypes, FfmpegTest,
                         testing::Values(Format{0, "pcm_mulaw", 160, 30}, Format{8, "pcm_alaw", 160, 30},
                                         Format{4, "g723_1", 240, 3}),
                         [](const auto& instance) { return instance.param.encoder; });

}  // namespace
}  // namespace zelmo::test
