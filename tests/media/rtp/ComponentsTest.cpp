// The pass-through codec, the jitter monitor and the voice processor, each by itself.
#include <cmath>

#include "media/rtp/JitterMonitor.h"
#include "media/rtp/VoiceProcessor.h"
#include "tests/media/rtp/RtpFixture.h"

namespace zelmo::test {
namespace {

using StubCodecTest = RtpFixture;
using JitterMonitorTest = RtpFixture;

TEST_F(StubCodecTest, SplitsPayloadsIntoFrames) {
    const auto joined = [](Bytes first, const Bytes& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::tuple<int, Bytes, std::vector<size_t>, std::string> cases[] = {
        {8, Bytes(160), {80, 80}, ""},
        {0, Bytes(170), {80, 80}, ""},
        {18, Bytes(25), {10, 10}, "detected remainder data in G729 packet: 5 bytes"},
        {18, Bytes(170), std::vector<size_t>(16, 10), "detected remainder data in G729 packet: 10 bytes"},
        {4, joined(Bytes(24, 0), Bytes(4, 2)), {24, 4}, ""},
        {4, joined({3}, Bytes(20, 1)), {1, 20}, ""},
        {4, Bytes(10, 0), {}, "detected remainder data in G723 packet: 10 bytes"},
    };
    for (const auto& [payloadType, payload, sizes, line] : cases) {
        host.log->Clear();
        std::unique_ptr<stack::Codec> codec;
        ASSERT_EQ(Services().mediaEndpoint.Require()->Codecs().CreateCodec(
                      {payloadType, GetPayloadInfo(payloadType).name, 8000}, codec),
                  stack::Status::Success);
        stack::ByteSpan frames[16];
        std::vector<size_t> found;
        for (const stack::ByteSpan frame : std::span(frames, codec->Parse(payload, frames)))
            found.push_back(frame.size());
        EXPECT_EQ(found, sizes);
        const auto remainders = host.log->Find("remainder");
        EXPECT_EQ(remainders.empty() ? "" : remainders[0].text, line);
    }
}

TEST_F(StubCodecTest, TellsSilentFramesByTheirLevelOrAsSilenceDescriptors) {
    const auto alaw = [](std::initializer_list<int16_t> samples) {
        Bytes frame(80, kALaw.Silence());
        std::ranges::transform(samples, frame.begin(), [](int16_t sample) { return kALaw.Encode(sample); });
        return frame;
    };
    const std::tuple<int, Bytes, bool> cases[] = {
        {8, alaw({}), true},
        {8, alaw({100, -120, 60}), true},
        {8, alaw({100, 400}), false},
        {0, Bytes(80, kMuLaw.Silence()), true},
        {0, Bytes(80, kMuLaw.Encode(-3000)), false},
        {18, Bytes(2, 0x5A), true},
        {18, Bytes(10), false},
        {4, Bytes{2, 0, 0, 0}, true},
        {4, Bytes(24, 0), false},
        {4, Bytes(20, 1), false},
    };
    for (const auto& [payloadType, frame, silent] : cases) {
        std::unique_ptr<stack::Codec> codec;
        ASSERT_EQ(Services().mediaEndpoint.Require()->Codecs().CreateCodec(
                      {payloadType, GetPayloadInfo(payloadType).name, 8000}, codec),
                  stack::Status::Success);
        EXPECT_EQ(codec->IsSilence(frame), silent) << payloadType << ", " << frame.size() << " bytes";
    }
}

TEST_F(JitterMonitorTest, ReportsAHistogramInWhichAnOvertakenPacketIsOnlyALittleLate) {
    JitterMonitor monitor("call");
    monitor.WriteReport();
    EXPECT_EQ(Logged("ms) 0.000000% (0 packets)"), 10U);

    host.log->Clear();
    const std::pair<uint32_t, int> timestampsAndArrivals[] = {{-160, 0}, {0, 20}, {160, 41}, {0, 42}, {160, 212}};
    for (const auto& [timestamp, ms] : timestampsAndArrivals)
        monitor.OnReceivedPacket({.payloadType = 8, .timestamp = timestamp},
                                 JitterMonitor::Clock::time_point(ms * 1ms));
    monitor.WriteReport();
    for (const char* line :
         {"term max jitter delta = 21.ms", "RTP term critical jitter delta = 150.ms",
          "term max delta = 150.000000ms (total 5 packets)", "\t\t[0.000000ms - 0.030000ms) 40.000000% (2 packets)",
          "\t\t[0.602566ms - 1.637945ms) 20.000000% (1 packets)",
          "\t\t[12.102864ms - 32.898995ms) 20.000000% (1 packets)",
          "\t\t[89.428740ms - 243.092518ms) 20.000000% (1 packets)"})
        EXPECT_EQ(Logged(line), 1U) << line;
}

Bytes Processed(Bytes frames, int payloadType, double factor) {
    VoiceProcessor processor(factor);
    for (size_t at = 0; at < frames.size(); at += kSamplesPerTick)
        processor.Process(std::span(frames).subspan(at, kSamplesPerTick), payloadType);
    return frames;
}

TEST(VoiceProcessor, DividesThePitchByItsFactor) {
    for (const int payloadType : {PayloadType::Pcma, PayloadType::Pcmu}) {
        const Bytes tone = Encode(payloadType, Tone(100, 8000));
        for (const auto& [factor, pitch] : {std::pair{1.0, 100.0}, {2.0, 50.0}, {0.5, 200.0}, {5.0, 100.0 / 3}}) {
            const Pcm output = Decode(payloadType, Processed(tone, payloadType, factor));
            const PcmView settled = PcmView(output).subspan(1000);
            const Pcm expected = Tone(pitch, 6000);
            EXPECT_GT(SignalToNoise(expected, settled, BestLag(expected, settled, 240)), 20) << factor;
        }
    }
}

TEST(VoiceProcessor, LeavesOtherPayloadTypesAloneAndSurvivesMeaninglessFactors) {
    const Bytes speech = Encode(PayloadType::Pcma, SpeechLasting(1));
    EXPECT_EQ(Processed(speech, PayloadType::G729, 2), speech);
    for (const double factor : {0.0, -1.0, 1e-30, std::nan("")})
        EXPECT_THAT(Processed(speech, PayloadType::Pcma, factor), testing::Each(kALaw.Silence())) << factor;
}

}  // namespace
}  // namespace zelmo::test
