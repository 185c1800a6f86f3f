#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "platform/voice/Synthesizer.h"
#include "tests/host/SpeechTerms.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using testing::IsEmpty;

const std::string kLongText = "This sentence is long enough for the voice to be held back in the middle of it.";

/// The voice's own audio, the closing pause, and silence up to a whole frame.
Bytes ExpectedAudio(const char* voice, const std::string& text) {
    Pcm samples = platform::Synthesizer::Load(voice).value().Synthesize(text).samples;
    samples.resize((samples.size() + 4800 + 79) / 80 * 80);
    return Encode(PayloadType::Pcma, samples);
}

class TtsPlayerTest : public testing::Test {
protected:
    /// All that a listener gets of the player.
    Bytes Listen(ComPtr<ILocalMediaTerm> player) {
        const auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
        Connect(player, listener);
        EXPECT_TRUE(host.HandleEventsUntil([&] {
            host.Tick(10);
            return events->endsOfFile > 0;
        }));
        host.Tick(60);
        EXPECT_EQ(events->endsOfFile.exchange(0), 1);
        Finish(player);
        return listener->Sent();
    }

    /// The voice's thread has ended once it has let go of the handler.
    bool HandlerIsReleased() {
        return WaitUntil([&] { return ReferenceCount(*events) == 1; });
    }

    static bool NoVoiceSpeaks() {
        return WaitUntil([] {
            return std::ranges::none_of(std::filesystem::directory_iterator("/proc/self/task"), [](const auto& thread) {
                return ReadTextFile(thread.path() / "comm").starts_with("ttsThread");
            });
        });
    }

    const ComPtr<PlayerEvents> events = MakeCom<PlayerEvents>();
    TestHost host;
};

TEST_F(TtsPlayerTest, DeliversEverySampleOfTheChosenVoiceAndNoMarkup) {
    host.StartByHand();
    const Bytes heard =
        Listen(MakeTtsPlayer(host, "<speak>Fish &amp; <audio src='/etc/passwd'/>chips.</speak>", *events, "kal"));
    EXPECT_TRUE(heard == ExpectedAudio("kal", "Fish & chips."));
    EXPECT_EQ(host.log->Count("TTS player enumerating voice '"), 5u);
    EXPECT_EQ(host.log->Count("TTS player is using voice 'kal'"), 1u);

    EXPECT_EQ(Listen(MakeTtsPlayer(host, "Fish.", *events, "KAL")).size(), ExpectedAudio("rms", "Fish.").size());
    EXPECT_EQ(host.log->Count("TTS player is using voice"), 1u);
    EXPECT_TRUE(HandlerIsReleased());
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(TtsPlayerTest, ReportsVisemesAtTheirPlaceInTheAudioAndAtMostHalfASecondAhead) {
    host.StartByHand();
    Listen(MakeTtsPlayer(host, kLongText, *events, "kal"));

    const auto marks = platform::Synthesizer::Load("kal").value().Synthesize(kLongText).marks;
    const std::vector<std::string> notifications = events->Notifications();
    ASSERT_EQ(notifications.size(), marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        const std::string key = "rtpSenderSamplesCount=\"";
        const size_t sent = std::stoul(notifications[i].substr(notifications[i].find(key) + key.size()));
        const size_t written = std::max(marks[i].position, sent);
        EXPECT_EQ(notifications[i], "<ttsNotification> <viseme id=\"" + std::to_string(marks[i].viseme) +
                                        "\" ttsOutputSamplesCount=\"" + std::to_string(written) + "\" " + key +
                                        std::to_string(sent) + "\" /></ttsNotification>");
        EXPECT_LE(written - sent, 4000u + 80);
    }
}

TEST_F(TtsPlayerTest, ATextThatEndsBeforeTheHandOverStillEndsOnTheVoicesThread) {
    host.StartByHand();
    std::thread::id endedOn;
    events->onEndOfFile = [&] { endedOn = std::this_thread::get_id(); };
    auto player = MakeTtsPlayer(host, "", *events);
    ASSERT_TRUE(host.log->WaitFor(">> TtsOutputStream::Notify()"));
    EXPECT_EQ(events->endsOfFile, 0);

    EXPECT_THAT(Listen(std::move(player)), IsEmpty());
    EXPECT_NE(endedOn, std::this_thread::get_id());
}

TEST_F(TtsPlayerTest, AnyTextComesToAnEnd) {
    host.StartByHand();
    std::string words;
    while (words.size() < 450)
        words += "word ";
    for (const std::string& text : {std::string("<speak><voice name=\"x>one</prosody> &bad; &#xD800; <"), words,
                                    std::string("日本語 \x01 ?!"), "<!--" + std::string(1'000'000, '<')})
        Listen(MakeTtsPlayer(host, text, *events, "kal"));
    EXPECT_THAT(events->Errors(), IsEmpty());
}

TEST_F(TtsPlayerTest, MayBeReleasedAtAnyStage) {
    host.StartByHand();
    MakeTtsPlayer(host, kLongText, *events);
    EXPECT_TRUE(host.HandleEventsUntil([&] { return ReferenceCount(*events) == 1; })) << "before the hand-over";

    auto player = MakeTtsPlayer(host, kLongText, *events);
    host.WaitForWorkers();
    player.Reset();
    EXPECT_TRUE(NoVoiceSpeaks()) << "while the voice waits for the hand-over";
    EXPECT_TRUE(host.HandleEventsUntil([&] { return ReferenceCount(*events) == 1; }));

    player = MakeTtsPlayer(host, kLongText, *events);
    Require(player->Destroy(), "Destroy");
    EXPECT_TRUE(host.HandleEventsUntil([&] { return host.log->Count("cannot activate aborted term speaker") == 1; }));
    EXPECT_THAT(events->Notifications(), IsEmpty()) << "destroyed before the hand-over";

    player = MakeTtsPlayer(host, std::string(1'000'000, '9'), *events, "kal");
    const auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
    Connect(player, listener);
    ASSERT_TRUE(host.HandleEventsUntil([&] { return host.Tick(), !listener->Sent().empty(); }));
    player.Reset();
    host.Tick();
    EXPECT_EQ(listener->SourceCount(), 0u);
    EXPECT_TRUE(HandlerIsReleased()) << "in mid-sentence";
    EXPECT_EQ(host.log->Count("exception in TtsPlayer::dtor2 Assertion failed: state != active"), 1u);
    EXPECT_EQ(events->endsOfFile, 0);
}

TEST_F(TtsPlayerTest, MayBeDestroyedAndReleasedFromItsOwnCallback) {
    host.Start();
    std::promise<ComPtr<ILocalMediaTerm>> handed;
    events->onEndOfFile = [&] {
        auto player = handed.get_future().get();
        Finish(player);
    };
    handed.set_value(MakeTtsPlayer(host, "Bye", *events));
    EXPECT_TRUE(HandlerIsReleased());
    EXPECT_EQ(events->endsOfFile, 1);
    host.Stop();
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1u);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(TtsPlayerTest, ItsReleaseDoesNotWaitForACallbackThatWaitsForTheReleaser) {
    host.Start();
    std::mutex hostsLock;
    std::atomic<bool> calledBack = false;
    events->onEndOfFile = [&] {
        calledBack = true;
        const std::lock_guard lock(hostsLock);
    };
    {
        const std::lock_guard lock(hostsLock);
        auto player = MakeTtsPlayer(host, "", *events);
        EXPECT_TRUE(WaitUntil([&] { return calledBack.load(); }));
        Finish(player);
    }
    EXPECT_TRUE(HandlerIsReleased());
}

TEST_F(TtsPlayerTest, FallsSilentWithTheGatewayAndCanBeReleasedAfterIt) {
    host.Start();
    const auto speaking = MakeTtsPlayer(host, kLongText, *events);
    ASSERT_TRUE(WaitUntil([&] { return !events->Notifications().empty(); }));
    const auto starting = MakeTtsPlayer(host, kLongText, *events);
    host.Stop();

    EXPECT_TRUE(NoVoiceSpeaks());
    EXPECT_EQ(speaking->Destroy(), S_OK);
    EXPECT_EQ(events->endsOfFile, 0);
}

// An IVR greets each call, and a hundred callers hang up as soon as they hear it.
TEST_F(TtsPlayerTest, StopsOnceDestroyedAndGivesBackItsThreadAndMemory) {
    host.Start();
    std::string greeting;
    while (greeting.size() < 2000)
        greeting += "Thank you for calling. Your call is important to us, so please stay on the line while we find "
                    "someone to help you. ";
    const size_t threadsBefore = ThreadCount();
    const double cpuBefore = CpuSeconds();
    const auto listener = ProbeTerm::Make("listener", PayloadType::Pcma);
    auto leftAlone = MakeTtsPlayer(host, "Please hold while we find someone to help you.", *events);
    Connect(leftAlone, listener);

    const auto hungUp = MakeCom<PlayerEvents>();
    size_t mostThreads = 0;
    size_t firstMemory = 0;
    size_t mostMemory = 0;
    const auto measure = [&] {
        mostThreads = std::max(mostThreads, ThreadCount());
        mostMemory = std::max(mostMemory, ResidentBytes());
    };
    const auto start = std::chrono::steady_clock::now();
    for (int call = 1; call <= 100; ++call) {
        auto player = MakeTtsPlayer(host, greeting, *hungUp);
        std::this_thread::sleep_until(start + call * 20ms);
        measure();
        Finish(player);
        if (call == 1)
            firstMemory = ResidentBytes();
    }
    EXPECT_TRUE(WaitUntil([&] { return measure(), ReferenceCount(*hungUp) == 1; }));
    const double cpuSeconds = CpuSeconds() - cpuBefore;
    EXPECT_TRUE(WaitUntil([&] { return events->endsOfFile == 1; })) << "the player that was left alone";

    constexpr double kMiB = 1 << 20;
    const double extraMemory = (static_cast<double>(mostMemory) - static_cast<double>(firstMemory)) / kMiB;
    RecordProperty("processor seconds", std::to_string(cpuSeconds));
    RecordProperty("most extra threads", std::to_string(mostThreads - threadsBefore));
    RecordProperty("most extra resident MiB", std::to_string(extraMemory));
    EXPECT_LE(mostThreads, threadsBefore + 24);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Flite plans with strcmp and allocates at every step, and both go through the sanitizers' own code, which more
    // than doubles the processor time. AddressSanitizer keeps 256 MiB of freed blocks in quarantine, and
    // ThreadSanitizer keeps a shadow of the memory that Flite takes.
    EXPECT_LE(cpuSeconds, 2);
    EXPECT_LE(extraMemory, 40);
#endif
    EXPECT_THAT(hungUp->Errors(), IsEmpty());
    Finish(leftAlone);
}

}  // namespace
}  // namespace zelmo::test
