// A round trip through our own codec proves nothing about other people's phones, so ffmpeg plays the other end.
#include <gmock/gmock.h>

#include "tests/converter/g723/Streams.h"

namespace zelmo::test {
namespace {

using g723::FrameType;

constexpr size_t kCodecDelay = 60;
/// Rounding in ffmpeg's fixed-point arithmetic is all that is left at this agreement; any wrong step costs far more.
constexpr double kAgreementDb = 30;

TEST(G723Interoperation, OurFramesSoundAsGoodInFfmpegAsItsOwn) {
    const Pcm speech = Speech();
    const Pcm ours = DecodeWithFfmpeg(Encode(speech));
    const Pcm theirs = DecodeWithFfmpeg(EncodeWithFfmpeg(speech));

    EXPECT_EQ(BestLag(speech, ours, 2 * kCodecDelay), kCodecDelay);
    EXPECT_GT(SignalToNoise(speech, ours, kCodecDelay), SignalToNoise(speech, theirs, kCodecDelay) - 0.25);
}

TEST(G723Interoperation, DecodersAgreeOnSpeech) {
    for (const Frames& frames : {EncodeWithFfmpeg(Speech()), Encode(Speech())})
        EXPECT_GT(SignalToNoise(DecodeWithFfmpeg(frames), DecodeWithNoise(frames)), kAgreementDb + 10);
}

TEST(G723Interoperation, DecodersAgreeOnRandomFramesOfEitherRate) {
    const std::vector<std::vector<FrameType>> patterns{
        {FrameType::HighRate}, {FrameType::LowRate}, {FrameType::HighRate, FrameType::LowRate}};
    std::mt19937 random(1);
    for (const auto& pattern : patterns) {
        Frames frames;
        while (frames.size() < 1000)
            frames.push_back(RandomFrame(pattern[frames.size() % pattern.size()], random));
        EXPECT_GT(SignalToNoise(DecodeWithFfmpeg(frames), Decode(frames)), kAgreementDb) << Types(frames).substr(0, 2);
    }
}

// The noise is the past from which the next speech frame is predicted, so even its random numbers must be the same.
TEST(G723Interoperation, DecodersAgreeOnComfortNoise) {
    constexpr size_t kPause = 12;
    std::mt19937 random(1);
    Frames frames;
    for (const int level : {8, 15, 24, 40, 56}) {
        frames.push_back(RandomFrame(FrameType::HighRate, random));
        frames.push_back(SidFrame(0x102030, level));
        frames.insert(frames.end(), kPause / 2 - 1, kUntransmittedFrame);
        frames.push_back(SidFrame(0x405060, level + 7));
        frames.insert(frames.end(), kPause / 2 - 2, kUntransmittedFrame);
        frames.push_back(DamagedFrame());
    }

    const Pcm ours = DecodeWithNoise(frames);
    const Pcm theirs = DecodeWithFfmpeg(frames);
    for (size_t start = 1; start < frames.size(); start += kPause + 1) {
        SCOPED_TRACE(start);
        EXPECT_NEAR(LevelDb(Stretch(ours, start, kPause)), LevelDb(Stretch(theirs, start, kPause)), 0.5);
        EXPECT_GT(SignalToNoise(Stretch(theirs, start, kPause), Stretch(ours, start, kPause)), 20);
    }
}

TEST(G723Interoperation, ConcealedFramesHaveTheSameLevel) {
    constexpr size_t kPeriod = 20;
    for (const Pcm& input : {Speech(), Noise(200, 3000)}) {
        Frames frames = EncodeWithFfmpeg(input);
        for (size_t lost = kPeriod; lost + 2 < frames.size(); lost += kPeriod)
            frames[lost] = frames[lost + 1] = DamagedFrame();

        const Pcm ours = Decode(frames);
        const Pcm theirs = DecodeWithFfmpeg(frames);
        for (size_t lost = kPeriod; lost + 2 < frames.size(); lost += kPeriod)
            EXPECT_NEAR(LevelDb(Stretch(ours, lost, 2)), LevelDb(Stretch(theirs, lost, 2)), 3) << "frame " << lost;
    }
}

}  // namespace
}  // namespace zelmo::test
