#include <gmock/gmock.h>

#include <future>

#include "platform/voice/Synthesizer.h"
#include "tests/support/Speech.h"

namespace zelmo::test {
namespace {

using platform::Synthesizer;

TEST(Synthesizer, EveryVoiceMarksItsVisemesWhereTheyAreHeard) {
    for (const char* name : Synthesizer::kVoiceNames) {
        SCOPED_TRACE(name);
        const platform::Speech speech = Synthesizer::Load(name).value().Synthesize("papa");
        std::vector<int> visemes;
        for (const auto& mark : speech.marks)
            visemes.push_back(mark.viseme);
        ASSERT_THAT(visemes, testing::ElementsAre(0, 21, 2, 21, 1, 0));

        const auto levelOf = [&](size_t index) {
            const size_t start = speech.marks[index].position;
            return LevelDb(PcmView(speech.samples).subspan(start, speech.marks[index + 1].position - start));
        };
        EXPECT_GT(levelOf(2), -25);
        EXPECT_GT(levelOf(2), levelOf(0) + 20);
        EXPECT_GT(levelOf(2), levelOf(3) + 3);
        EXPECT_NEAR(speech.samples.size(), 6000, 1000);
    }
}

TEST(Synthesizer, EndsAPhraseWithinThePieceWhereTheListenerStops) {
    const std::string phrase = "This phrase would take some seconds to say, and more than one piece of audio.";
    for (const char* name : Synthesizer::kVoiceNames) {
        SCOPED_TRACE(name);
        const Synthesizer synthesizer = Synthesizer::Load(name).value();
        std::vector<size_t> pieces;
        synthesizer.Synthesize(phrase, [&](const platform::Speech& piece) {
            pieces.push_back(piece.samples.size());
            return false;
        });
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_LE(pieces[0], 400u) << "samples";
        EXPECT_GT(synthesizer.Synthesize(phrase).samples.size(), 10 * pieces[0]);
    }
}

TEST(Synthesizer, LoadsNothingButItsOwnVoices) {
    EXPECT_FALSE(Synthesizer::Load("../kal"));
    EXPECT_FALSE(Synthesizer::Load(""));
}

TEST(Synthesizer, SpeaksTheSameOnManyThreadsAtOnce) {
    // This voice adds no noise, so its samples repeat exactly.
    const auto speak = [] { return Synthesizer::Load("kal").value().Synthesize("Dr. Who owes $12.50 since 1999."); };
    std::vector<std::future<platform::Speech>> speakers(24);
    for (auto& speaker : speakers)
        speaker = std::async(std::launch::async, speak);
    const Pcm expected = speak().samples;
    for (auto& speaker : speakers)
        EXPECT_TRUE(speaker.get().samples == expected);
}

}  // namespace
}  // namespace zelmo::test
