#include <gtest/gtest.h>

#include "stack/audio/DelayBuffer.h"
#include "tests/support/Speech.h"

namespace zelmo::test {
namespace {

using namespace std::chrono_literals;
using stack::DelayBuffer;
using stack::PcmFrame;

constexpr size_t kFrame = PcmFrame{}.size();

void Put(DelayBuffer& buffer, PcmView audio, size_t frameIndex) {
    PcmFrame frame;
    std::ranges::copy(audio.subspan(frameIndex * kFrame, kFrame), frame.begin());
    buffer.Put(frame);
}

void Get(DelayBuffer& buffer, Pcm& heard) {
    std::ranges::copy(buffer.Get(), std::back_inserter(heard));
}

int LargestStep(PcmView audio) {
    int largest = 0;
    for (size_t i = 1; i < audio.size(); ++i)
        largest = std::max(largest, std::abs(audio[i] - audio[i - 1]));
    return largest;
}

TEST(DelayBuffer, ReturnsBurstsUnchanged) {
    const Pcm speech = SpeechLasting(4);
    DelayBuffer buffer(400ms);
    Pcm heard;
    for (size_t frame = 0; frame < speech.size() / kFrame; ++frame) {
        Put(buffer, speech, frame);
        while (frame % 40 == 39 && heard.size() <= frame * kFrame)
            Get(buffer, heard);
    }
    EXPECT_EQ(heard, speech);
}

TEST(DelayBuffer, AbsorbsDriftWithoutClicksOrGaps) {
    for (const double frequency : {83.0, 130.0, 437.0}) {
        for (const double getsPerPut : {0.5, 0.93, 1.07}) {
            SCOPED_TRACE(testing::Message() << frequency << " Hz, " << getsPerPut << " gets per put");
            const Pcm tone = Tone(frequency, 500 * kFrame);
            DelayBuffer buffer(80ms);
            Pcm heard;
            for (size_t frame = 0; frame < 500; ++frame) {
                Put(buffer, tone, frame);
                while (heard.size() < (frame + 1) * kFrame * getsPerPut)
                    Get(buffer, heard);
            }
            // The first repeat has too little audio before it to find the period.
            const PcmView settled = PcmView(heard).subspan(5 * kFrame);
            EXPECT_LT(LargestStep(settled), LargestStep(tone) * 1.6);
            EXPECT_NEAR(LevelDb(settled), LevelDb(tone), 1);
        }
    }
}

TEST(DelayBuffer, FadesToSilenceWhenStarved) {
    const Pcm tone = Tone(210, 10 * kFrame);
    DelayBuffer buffer(400ms);
    Pcm heard;
    for (size_t frame = 0; frame < 30; ++frame) {
        if (frame < 10)
            Put(buffer, tone, frame);
        Get(buffer, heard);
    }
    EXPECT_LT(LargestStep(heard), LargestStep(tone) * 1.2);
    EXPECT_EQ(Rms(PcmView(heard).last(10 * kFrame)), 0);
}

TEST(DelayBuffer, HoldsNoMoreThanItsMaximumDelay) {
    const Pcm level(100 * kFrame, 1000);
    for (const auto& [asked, frames] : {std::pair{80ms, 8}, {16ms, 1}, {8ms, 40}, {-1ms, 40}}) {
        DelayBuffer buffer(asked);
        for (size_t frame = 0; frame < 100; ++frame)
            Put(buffer, level, frame);
        int held = 0;
        while (buffer.Get().back() == level.back())
            ++held;
        EXPECT_LE(held, frames) << asked.count();
        EXPECT_GE(held, frames - 2) << asked.count();
    }
}

}  // namespace
}  // namespace zelmo::test
