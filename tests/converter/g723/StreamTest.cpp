#include <gmock/gmock.h>

#include <algorithm>
#include <cfenv>

#include "converter/codecs/G723Stream.h"
#include "tests/converter/g723/Streams.h"
#include "tests/support/Allocations.h"

namespace zelmo::test {
namespace {

using g723::FrameType;
using g723::kFrameSamples;
using testing::Each;

TEST(G723Stream, ARefusedFrameIsLostAndTheEncoderMovesOn) {
    const Pcm silence(5 * kFrameSamples);
    const Frames expected = Encode(silence);
    ASSERT_EQ(Types(expected), "HHHS.");

    G723StreamEncoder encoder;
    for (size_t i = 0; const unsigned room : {4, 23, 24, 4, 0}) {
        Bytes out(25, 0xAA);
        unsigned length = room;
        const bool fits = room >= expected[i].size();
        EXPECT_EQ(encoder.Encode(silence.data(), out.data(), &length), fits);
        EXPECT_EQ(length, room);
        Bytes wanted = fits ? expected[i] : Bytes();
        wanted.resize(out.size(), 0xAA);
        EXPECT_EQ(out, wanted) << "frame " << i;
        ++i;
    }
}

TEST(G723Stream, AFrameNeedsAllItsBytesAndNoMore) {
    std::mt19937 random(1);
    for (const Bytes& frame : {RandomFrame(FrameType::HighRate, random), RandomFrame(FrameType::LowRate, random),
                               SidFrame(0, 30), kUntransmittedFrame}) {
        G723StreamDecoder decoder;
        Pcm pcm(kFrameSamples, 7);
        EXPECT_FALSE(decoder.Decode(frame.data(), frame.size() - 1, pcm.data()));
        EXPECT_THAT(pcm, Each(7));

        Bytes longer = frame;
        longer.resize(30, 0xFF);
        EXPECT_TRUE(decoder.Decode(longer.data(), longer.size(), pcm.data()));
        EXPECT_EQ(pcm, Decode({frame}));
    }
}

TEST(G723Stream, AnUntransmittedFrameGivesZerosAndLeavesNoTrace) {
    const Frames speech = Encode(Tone(300, 2 * kFrameSamples));
    Pcm expected = Decode(speech);
    expected.insert(expected.begin() + kFrameSamples, kFrameSamples, 0);
    EXPECT_EQ(Decode({speech[0], kUntransmittedFrame, speech[1]}), expected);
}

TEST(G723Stream, SamplesAreTruncatedAndSaturated) {
    Pcm square = Tone(250, 20 * kFrameSamples);
    for (int16_t& sample : square)
        sample = sample < 0 ? INT16_MIN : INT16_MAX;
    const Frames frames = Encode(square);
    const Pcm pcm = Decode(frames);

    EXPECT_EQ(pcm, DecodeWithNoise(frames));
    EXPECT_EQ(std::ranges::max(pcm), INT16_MAX);
    EXPECT_EQ(std::ranges::min(pcm), INT16_MIN);
    EXPECT_GT(SignalToNoise(square, pcm, 60), 6);
}

TEST(G723Stream, ExtremeInputGivesValidFramesAndTheEncoderRecovers) {
    constexpr size_t kFrames = 20;
    Pcm alternating(kFrames * kFrameSamples, INT16_MAX);
    for (size_t i = 0; i < alternating.size(); i += 2)
        alternating[i] = INT16_MIN;
    // The ends of the range of pitch lags.
    Pcm clicks(2 * alternating.size());
    for (size_t i = 0; i < clicks.size(); i += i < alternating.size() ? 18 : 143)
        clicks[i] = INT16_MAX;
    const Pcm extremes = Join({alternating, clicks, Pcm(alternating.size(), INT16_MIN), Noise(kFrames, 1e6)});
    const Pcm speech = SpeechLasting(3);

    const Frames frames = Encode(Join({extremes, speech}));
    for (const Bytes& frame : frames)
        ASSERT_TRUE(g723::Unpack(frame.data()));
    const Pcm pcm = Decode(frames);
    EXPECT_GT(SignalToNoise(Stretch(speech, 10, 80), Stretch(pcm, extremes.size() / kFrameSamples + 10, 80), 60), 8);
}

TEST(G723Stream, ObjectsShareNothingAndDoNotAllocate) {
    const Pcm input = Join({SpeechLasting(1.5), Noise(30, 10), SpeechLasting(1.5)});
    const Frames expectedFrames = Encode(input);
    const Pcm expectedPcm = Decode(expectedFrames);

    std::mt19937 random(1);
    G723StreamEncoder encoder;
    G723StreamEncoder otherEncoder;
    G723StreamDecoder decoder;
    G723StreamDecoder otherDecoder;
    for (size_t i = 0; i < expectedFrames.size(); ++i) {
        const Bytes otherFrame = i % 3 == 0 ? DamagedFrame() : RandomFrame(FrameType::LowRate, random);
        Bytes frame(24);
        Pcm pcm(kFrameSamples);
        unsigned length = frame.size();
        const size_t allocations = CountAllocations([&] {
            unsigned otherLength = length;
            otherDecoder.Decode(otherFrame.data(), otherFrame.size(), pcm.data());
            otherEncoder.Encode(pcm.data(), frame.data(), &otherLength);
            encoder.Encode(Stretch(input, i).data(), frame.data(), &length);
            decoder.Decode(frame.data(), length, pcm.data());
        });
        frame.resize(length);
        ASSERT_EQ(allocations, 0);
        ASSERT_EQ(frame, expectedFrames[i]);
        ASSERT_TRUE(std::ranges::equal(pcm, Stretch(expectedPcm, i)));
    }
}

// Arithmetic on denormal numbers would make a muted call cost many times as much as a spoken one.
TEST(G723Stream, NothingDecaysIntoDenormalsInALongSilence) {
    constexpr size_t kFrames = 1000;
    for (const int16_t offset : {0, 8}) {
        const Pcm input = Join({SpeechLasting(1.5), Pcm(kFrames * kFrameSamples, offset)});
        std::feclearexcept(FE_UNDERFLOW);
        Encode(input);
        EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW)) << "encoding";
    }
    for (const Bytes& filler : {SidFrame(0, 0), DamagedFrame()}) {
        Frames frames = Encode(SpeechLasting(1.5));
        if (filler.size() == 4)
            frames.push_back(SidFrame(0, 40));
        frames.resize(kFrames, filler);
        std::feclearexcept(FE_UNDERFLOW);
        Decode(frames);
        EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW)) << "decoding " << Types({filler});
    }
}

}  // namespace
}  // namespace zelmo::test
