#include <gmock/gmock.h>

#include <algorithm>

#include "tests/converter/g723/Streams.h"

namespace zelmo::test {
namespace {

using g723::kFrameSamples;
using testing::ContainsRegex;
using testing::MatchesRegex;
using testing::Not;

TEST(G723Silence, AFreshEncoderFallsSilentAfterThreeFrames) {
    const Frames frames = Encode(Pcm(10 * kFrameSamples));
    EXPECT_EQ(Types(frames), "HHHS......");
    EXPECT_EQ(frames[0].size(), 24);
    EXPECT_EQ(frames[3].size(), 4);
    EXPECT_EQ(frames[4], kUntransmittedFrame);
}

TEST(G723Silence, SpeechIsNeverCutAndEveryPauseOpensWithASid) {
    const Pcm pause = Noise(40, 20, 0.7);
    const Pcm input = Join({pause, SpeechLasting(3), pause, Speech(), pause});
    const std::string types = Types(Encode(input));

    EXPECT_THAT(types, MatchesRegex("H{3}S[S.]{30,}H{90,}S[S.]{25,}H[HS.]+S[S.]{20,}"));
    EXPECT_THAT(types, Not(ContainsRegex("H\\.")));
    // The recording's own pauses reach -41 dB.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_TRUE(types[i] == 'H' || LevelDb(Stretch(input, i)) < -39) << "frame " << i;
}

TEST(G723Silence, ComfortNoiseHasTheLevelOfTheBackground) {
    for (const double rms : {10, 60, 200}) {
        for (const double pole : {-0.5, 0.7}) {
            SCOPED_TRACE(testing::Message() << "rms " << rms << ", pole " << pole);
            const Pcm noise = Noise(300, rms, pole);
            const Frames frames = Encode(noise);
            const std::string settled = Types(frames).substr(200);
            EXPECT_THAT(settled, MatchesRegex("[S.]+"));
            EXPECT_LT(std::ranges::count(settled, 'S'), 10);
            EXPECT_NEAR(LevelDb(Stretch(DecodeWithNoise(frames), 200, 100)), LevelDb(noise), 2);
        }
    }
}

TEST(G723Silence, AChangeOfLevelOrSpectrumIsDescribed) {
    const Pcm before = Noise(60, 40, 0.7);
    // Quieter with the same spectrum; then another spectrum with the same excitation.
    for (const Pcm& after : {Noise(20, 15, 0.7), Noise(20, 29, 0)})
        EXPECT_THAT(Types(Encode(Join({before, after}))).substr(50), MatchesRegex("\\.{10,13}S[S.]+\\.{5}"));
}

// The detector would otherwise learn them as background, and a dial tone or a held note would vanish.
TEST(G723Silence, SteadyTonesAreNotTakenForNoise) {
    constexpr size_t kSamples = 300 * kFrameSamples;
    Pcm buzz(kSamples);
    for (size_t i = 0; i < kSamples; i += 70)
        buzz[i] = 2000;
    for (const Pcm& tone : {Tone(425, kSamples, 300), Tone(2100, kSamples, 300), buzz})
        EXPECT_THAT(Types(Encode(tone)), MatchesRegex("H+"));
}

TEST(G723Silence, ALostFirstSidIsMadeUpFromTheSpeechBefore) {
    Frames frames = Encode(Noise(20, 200));
    ASSERT_THAT(Types(frames), MatchesRegex("H+"));
    frames.resize(40, kUntransmittedFrame);
    const Pcm pcm = DecodeWithNoise(frames);
    EXPECT_NEAR(LevelDb(Stretch(pcm, 20, 20)), LevelDb(Stretch(pcm, 0, 20)), 3);
}

}  // namespace
}  // namespace zelmo::test
