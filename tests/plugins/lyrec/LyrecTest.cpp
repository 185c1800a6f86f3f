#include <gmock/gmock.h>

#include <random>

#include "common/G711.h"
#include "platform/Library.h"
#include "tests/support/Process.h"
#include "tests/support/Speech.h"
#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;

/// A person naming playing cards.
Pcm Cards(int number) {
    const TemporaryFolder folder;
    RunCommand({"sox", "-D", "/usr/share/pocketsphinx/test/data/cards/00" + std::to_string(number) + ".wav", "-r",
                "8000", folder / "cards.s16"});
    return ToPcm(ReadFile(folder / "cards.s16"));
}

Pcm Silence() {
    return Pcm(4000);
}

class Lyrec : public testing::Test {
protected:
    void SetUp() override {
        library_.Pin();
        ASSERT_TRUE(library_.Find("Create", create_) && library_.Find("Destroy", destroy_) &&
                    library_.Find("ProcessWavePCMA", process_));
    }

    void TearDown() override { destroy_(handle_); }

    bool Send(const Pcm& audio) {
        for (size_t start = 0; start < audio.size(); start += 80) {
            Bytes frame;
            for (size_t i = start; i < std::min(start + 80, audio.size()); ++i)
                frame.push_back(kALaw.Encode(audio[i]));
            char result[32];
            if (!process_(handle_, frame.data(), frame.size(), result, sizeof result))
                return false;
            if (result[0])
                heard_.emplace_back(result);
        }
        return true;
    }

    bool WaitToHear(const std::string& command) {
        return WaitUntil([&] { return Send(Pcm(8)) && !heard_.empty() && heard_.back() == command; });
    }

    platform::Library library_ = platform::Library::Load(ZELMO_LIBRARY_DIR "/Lyrec.DLL");
    uint8_t (*create_)(int32_t*, const char*, int32_t) = nullptr;
    void (*destroy_)(int32_t) = nullptr;
    uint8_t (*process_)(int32_t, const uint8_t*, int32_t, char*, int32_t) = nullptr;
    int32_t handle_ = 0;
    std::vector<std::string> heard_;
};

TEST_F(Lyrec, HearsARealSpeakersCommandsAsTheyWereSpelt) {
    ASSERT_TRUE(create_(&handle_, "Ten of Clubs , seven of clubs", 0));
    for (const Pcm& audio : {Cards(3), Silence(), Cards(3), Silence(), Cards(1)})
        ASSERT_TRUE(Send(audio));
    ASSERT_TRUE(WaitToHear("Ten of Clubs"));
    EXPECT_THAT(heard_, ElementsAre("seven of clubs", "seven of clubs", "Ten of Clubs"));
}

TEST_F(Lyrec, TakesNeitherTonesNorNoiseNorOtherSpeechForACommand) {
    Pcm noise(8000);
    std::ranges::generate(noise, [random = std::minstd_rand()]() mutable { return random() % 8000 - 4000; });
    ASSERT_TRUE(create_(&handle_, "yes,no,operator,ten of clubs", 0));
    for (const Pcm& audio : {Tone(425, 8000), Tone(1209, 1600), noise, SpeechLasting(6), Cards(4), Cards(1)})
        ASSERT_TRUE(Send(audio) && Send(Silence()));
    ASSERT_TRUE(WaitToHear("ten of clubs"));
    EXPECT_THAT(heard_, ElementsAre("ten of clubs"));
}

TEST_F(Lyrec, RefusesBadCommandsAndHandles) {
    for (const char* commands : {"", " ", "yes,", ",no", "yes,,no", "yes,xqzzy", "<sil>", "the(2)", "operato", "\xFF"})
        EXPECT_FALSE(create_(&handle_, commands, 0)) << commands;
    ASSERT_TRUE(create_(&handle_, "yes,yes", 0));
    EXPECT_TRUE(Send(Silence()));
    destroy_(handle_);
    EXPECT_FALSE(Send(Silence()));
}

}  // namespace
}  // namespace zelmo::test
