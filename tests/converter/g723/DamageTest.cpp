#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "converter/codecs/g723/Decoder.h"
#include "converter/codecs/g723/Taming.h"
#include "tests/converter/g723/Streams.h"

namespace zelmo::test {
namespace {

using g723::FrameType;
using g723::kFrameSamples;

Bytes WithField(Bytes frame, int firstBit, int width, int value) {
    for (int bit = firstBit; bit < firstBit + width; ++bit, value >>= 1)
        frame[bit / 8] = (frame[bit / 8] & ~(1 << bit % 8)) | (value & 1) << bit % 8;
    return frame;
}

TEST(G723Damage, ForbiddenCodesAreConcealedAndTheirNeighboursAreNot) {
    struct Case {
        FrameType type;
        int lagCode;
        int gainCode;
        bool isDamaged;
    };
    const std::vector<Case> cases{
        {FrameType::HighRate, 123, 0, false},
        {FrameType::HighRate, 124, 0, true},
        {FrameType::LowRate, 127, 0, true},
        {FrameType::HighRate, 40, 170 * 24 - 1, false},
        {FrameType::HighRate, 40, 170 * 24, true},
        {FrameType::HighRate, 39, 85 * 24, true},
        {FrameType::HighRate, 39, 2048 + 85 * 24 - 1, false},
        {FrameType::HighRate, 39, 2048 + 85 * 24, true},
        {FrameType::LowRate, 39, 85 * 24, false},
        {FrameType::LowRate, 39, 170 * 24, true},
    };
    // The second half's lag and the last subframe's gain.
    constexpr int kLagBit = 35;
    constexpr int kGainBit = 80;
    std::mt19937 random(1);
    g723::Decoder primed;
    primed.Decode(RandomFrame(FrameType::HighRate, random).data());

    for (const auto [type, lagCode, gainCode, isDamaged] : cases) {
        Bytes frame(g723::SizeOfFrame(type));
        frame[0] = static_cast<uint8_t>(type);
        frame = WithField(WithField(frame, kLagBit, 7, lagCode), kGainBit, 12, gainCode);
        const auto concealed = g723::Decoder(primed).Decode(frame.data(), /*isErased=*/true);
        EXPECT_EQ(g723::Decoder(primed).Decode(frame.data()) == concealed, isDamaged) << lagCode << ", " << gainCode;
    }
}

TEST(G723Damage, TwoLostFramesFadeThenSilenceFollowsUntilAGoodFrame) {
    for (const Pcm& input : {Tone(200, 40 * kFrameSamples), Noise(40, 3000)}) {
        Frames frames = Encode(input);
        for (const int lost : {10, 11, 12, 13, 30, 31, 32, 33})
            frames[lost] = DamagedFrame();
        const Pcm pcm = Decode(frames);
        for (const int lost : {10, 30}) {
            const auto level = [&](int offset) { return LevelDb(Stretch(pcm, lost + offset)); };
            EXPECT_LT(level(0), level(-1));
            EXPECT_LT(level(1), level(0));
            EXPECT_GT(level(1), level(-1) - 30);
            EXPECT_LT(level(2), level(1) - 15);
            EXPECT_EQ(Rms(Stretch(pcm, lost + 3)), 0);
        }
    }
}

TEST(G723Damage, AnyBytesGiveBoundedSamplesAndTheDecoderRecovers) {
    std::mt19937 random(1);
    g723::Decoder decoder;
    for (int round = 0; round < 4000; ++round) {
        Bytes frame{static_cast<uint8_t>(random())};
        while (frame.size() < g723::SizeOfFrame(g723::TypeOfFrame(frame[0])))
            frame.push_back(random());
        // A frame that repeats drives the predictors to their extremes.
        for (int repeat = round % 10 == 0 ? 30 : 1; repeat > 0; --repeat) {
            const auto isSane = [](float sample) { return std::abs(sample) < 1e7F; };
            ASSERT_TRUE(std::ranges::all_of(decoder.Decode(frame.data()), isSane)) << "round " << round;
        }
    }

    const Frames frames = Encode(SpeechLasting(3));
    Pcm pcm;
    for (const Bytes& frame : frames) {
        for (const float sample : decoder.Decode(frame.data()))
            pcm.push_back(static_cast<int16_t>(std::clamp(sample, -32768.0F, 32767.0F)));
    }
    EXPECT_GT(SignalToNoise(Stretch(DecodeWithNoise(frames), 50, 50), Stretch(pcm, 50, 50)), 40);
}

TEST(G723Taming, ARunOfHighGainsLimitsTheSearchUntilItIsOver) {
    g723::Taming taming;
    const auto limits = [&](bool isTone) {
        const auto [shortLag, longLag] = taming.Limits(59, 61, isTone);
        return std::pair(shortLag, longLag);
    };
    const auto run = [&](int subframes, float gain) {
        for (int i = 0; i < subframes; ++i)
            taming.Update({.lag = 60, .taps = {0, gain / 2, 0, -gain / 2, 0}});
    };
    const std::pair whole(85, 170);
    const std::pair safe(51, 93);

    EXPECT_EQ(limits(true), safe);
    run(1000, 0.99F);
    EXPECT_EQ(limits(false), whole);
    run(1000, 1.1F);
    EXPECT_EQ(limits(false), safe);
    run(4, 0.5F);
    EXPECT_EQ(limits(false), whole);
}

TEST(G723Taming, ALostFrameDoesNotMakeASteadySoundBlowUp) {
    constexpr size_t kFrames = 400;
    Pcm chord = Tone(350, kFrames * kFrameSamples, 2000);
    std::ranges::transform(chord, Tone(440, chord.size(), 2000), chord.begin(), std::plus());
    for (const Pcm& input : {Tone(425, chord.size(), 2000), Tone(2100, chord.size(), 2000), chord}) {
        Frames frames = Encode(input);
        frames[20] = DamagedFrame();
        const Pcm pcm = Decode(frames);
        for (size_t i = 20; i < kFrames; i += 10)
            ASSERT_LT(LevelDb(Stretch(pcm, i, 10)), LevelDb(input) + 6) << "frame " << i;
    }
}

}  // namespace
}  // namespace zelmo::test
