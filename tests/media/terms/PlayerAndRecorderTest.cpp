#include <gmock/gmock.h>

#include "tests/host/Terms.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using namespace PayloadType;

Bytes Repeated(const Bytes& bytes, int times) {
    Bytes all;
    while (times-- > 0)
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

class PlayerTest : public testing::Test {
protected:
    /// What a listener of the same payload type gets of the player, up to a little after its one end of file.
    Bytes Listen(ComPtr<ILocalMediaTerm> player, int payloadType) {
        const auto listener = ProbeTerm::Make("listener", payloadType);
        Connect(player, listener);
        events->endsOfFile = 0;
        EXPECT_TRUE(host.HandleEventsUntil([&] {
            host.Tick(10);
            return events->endsOfFile > 0;
        }));
        host.Tick(10);
        EXPECT_EQ(events->endsOfFile, 1);
        Finish(player);
        return listener->Sent();
    }

    Bytes Play(const Bytes& image, int payloadType, long repeatCount) {
        WriteFile(folder / "prompt.wav", image);
        return Listen(MakePlayer(host, folder / "prompt", payloadType, *events, repeatCount), payloadType);
    }

    TemporaryFolder folder;
    TestHost host;
    const ComPtr<PlayerEvents> events = MakeCom<PlayerEvents>();
};

TEST_F(PlayerTest, AFilePlayedOnRealThreadsArrivesInARecorderByteForByte) {
    host.Start();
    Bytes audio = Encode(Pcma, SpeechLasting(0.6));
    audio.resize(audio.size() - 60);
    WriteFile(folder / "in.wav", WavOf(Pcma, audio));
    const std::string path = folder.Path() + "\\new\\folders/out.wav";
    auto recorder = MakeRecorder(host, path);
    host->LockMedia(nullptr);
    auto player = MakePlayer(host, folder / "in.wav", Pcma, *events);
    Connect(player, recorder);
    host->UnlockMedia(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return events->endsOfFile == 1; }));
    Finish(player, recorder);
    EXPECT_EQ(ReadRecording(host, path), audio);
    host.Stop();
    EXPECT_THAT(host.log->Errors(), IsEmpty());
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
}

TEST_F(PlayerTest, PlaysEachPayloadTypeAsStoredAndAsOftenAsAsked) {
    host.StartByHand();
    Pcm speech = SpeechLasting(0.6);
    speech.resize(speech.size() + 2400);
    for (const int payloadType : {Pcmu, G723, Pcma, G729}) {
        const Bytes frames = Encode(payloadType, speech);
        EXPECT_EQ(Play(WavOf(payloadType, frames), payloadType, 0), frames);
        EXPECT_EQ(Play(WavOf(payloadType, frames), payloadType, 3), Repeated(frames, 3));
        EXPECT_THAT(Play(WavOf(payloadType, {}), payloadType, -1), IsEmpty());
    }

    Bytes withTrailer = WavOf(Pcma, Bytes(100, 1));
    withTrailer.resize(withTrailer.size() + 100, 2);
    EXPECT_EQ(Play(withTrailer, Pcma, 1), Bytes(80, 1));
    EXPECT_EQ(Play(WavOf(G723, Bytes(24 + 23)), G723, 1), Bytes(24));
    WriteFile(folder / "prompt.PCMA", WavOf(Pcma, Bytes(80, 3)));
    EXPECT_EQ(Play(withTrailer, Pcma, 1), Bytes(80, 3));
}

TEST_F(PlayerTest, PlaysTheWholeFramesOfAnImageAndRefusesOtherImages) {
    host.StartByHand();
    for (const auto& [size, repeatCount, played] : {std::tuple{800, 1, 800}, {810, 2, 1600}, {0, -1, 0}, {79, -1, 0}})
        EXPECT_EQ(Listen(MakeMemoryPlayer(host, Bytes(size, 5), *events, repeatCount), Pcma), Bytes(played, 5));

    const Bytes muLaw = WavOf(Pcmu, Bytes(80));
    SAFEARRAY wrongLaw = ByteArray(muLaw.data(), muLaw.size());
    SAFEARRAY noData = ByteArray(nullptr, 44);
    for (SAFEARRAY* array : {&wrongLaw, &noData, static_cast<SAFEARRAY*>(nullptr)}) {
        ComPtr<ILocalMediaTerm> term;
        EXPECT_EQ(host->CreateLocalMemoryPlayer(Bstr("p"), nullptr, array, Bstr("f"), 1, events.Get(), term.Put()),
                  E_FAIL);
    }
    EXPECT_THAT(host.log->Errors(),
                ElementsAre(HasSubstr("invalid RIFF wav header in media file 'f' to play"),
                            HasSubstr("SafeArrayAccessData"), HasSubstr("(wavFileData, 1, &lBound)")));
    EXPECT_EQ(host.log->Count("player p: 'f' holds 8-bit mu-law, 1 channel at 8000 Hz; payload type 8 (PCMA) needs "
                              "8-bit A-law"),
              1U);
    EXPECT_EQ(ReferenceCount(*events), 1U);
}

TEST_F(PlayerTest, EveryOpenErrorReachesTheHandlerAndTheLogSaysWhatTheFileHolds) {
    host.settings->Set(Setting::WorkerThreads, 1);
    host.Start();
    WriteTextFile(folder / "text", "no WAV file");
    WriteFile(folder / "muLaw", WavOf(Pcmu, Bytes(80)));
    // Prompts as sox makes them by default, which the player takes as little as any other file it would convert.
    for (const std::string bits : {"16", "32"})
        RunCommand({"sox", "-n", "-r", "44100", "-b", bits, folder / ("sox" + bits + ".wav"), "synth", "0.1", "sine"});
    // An MP3, which only the converter reads.
    RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", folder / "sox16.wav", folder / "prompt.mp3"});
    // The conversion that the guide gives.
    RunCommand({"sox", folder / "sox16.wav", "-r", "8000", "-c", "1", "-e", "a-law", folder / "aLaw.wav"});
    std::vector<ComPtr<ILocalMediaTerm>> players;
    for (const char* name : {"missing", "text", "prompt.mp3", "muLaw", "sox16", "sox32", "aLaw"})
        players.push_back(MakePlayer(host, folder / name, Pcma, *events));
    ASSERT_TRUE(WaitUntil([&] { return events->Errors().size() == 6 && events->endsOfFile == 1; }));
    EXPECT_THAT(events->Errors(),
                ElementsAre("cannot open '" + folder / "missing" + "'. last Win32 error = 2",
                            "invalid RIFF wav header in media file '" + folder / "text" + "' to play",
                            "invalid RIFF wav header in media file '" + folder / "prompt.mp3" + "' to play",
                            "cannot play '" + folder / "muLaw" + "'. invalid format",
                            "cannot play '" + folder / "sox16.wav" + "'. invalid format",
                            "invalid RIFF wav header in media file '" + folder / "sox32.wav" + "' to play"));

    std::vector<std::string> explained;
    for (const LogRecord& record : host.log->Find("player player: "))
        explained.push_back(record.text);
    const std::string needed = "; payload type 8 (PCMA) needs 8-bit A-law, 1 channel at 8000 Hz, and the player does "
                               "not convert";
    EXPECT_THAT(
        explained,
        ElementsAre("player player: '" + folder / "text" + "' does not begin as a RIFF WAVE file does" + needed,
                    "player player: '" + folder / "prompt.mp3" + "' does not begin as a RIFF WAVE file does" + needed,
                    "player player: '" + folder / "muLaw" + "' holds 8-bit mu-law, 1 channel at 8000 Hz" + needed,
                    "player player: '" + folder / "sox16.wav" + "' holds 16-bit PCM, 1 channel at 44100 Hz" + needed,
                    "player player: '" + folder / "sox32.wav" +
                        "' is in the extensible form of WAV (32-bit PCM, 1 channel at 44100 Hz), which is not "
                        "read" +
                        needed));
    for (auto& player : players)
        Finish(player);
    host.Stop();
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(PlayerTest, APlayerMayGoWhileItsFileIsBeingOpened) {
    host.StartByHand();
    WriteFile(folder / "a.wav", WavOf(Pcma, Bytes(80)));
    auto released = MakePlayer(host, folder / "a.wav", Pcma, *events);
    auto destroyed = MakePlayer(host, folder / "a.wav", Pcma, *events);
    ASSERT_TRUE(host.log->WaitFor("player player opened file", 2));
    released.Reset();
    destroyed->Destroy();
    ASSERT_TRUE(host.HandleEventsUntil([&] { return host.log->Count("cannot activate aborted term player") == 1; }));
    destroyed.Reset();
    EXPECT_TRUE(host.log->WaitFor("player closed file"));
    host.Stop();
    EXPECT_EQ(ReferenceCount(*events), 1U);
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
}

TEST_F(PlayerTest, ARecorderThatCannotWriteSaysSoOnceAndOneLeftActiveStillEndsItsFile) {
    host.StartByHand();
    const auto source = ProbeTerm::Make("source", Pcma, Bytes(400, 9));
    WriteFile(folder / "old.wav", Bytes(5000));
    std::vector recorders{MakeRecorder(host, "/dev/null/a.wav"), MakeRecorder(host, "/dev/full"),
                          MakeRecorder(host, folder / "old.wav")};
    for (const auto& recorder : recorders)
        Connect(source, recorder);
    host.Tick(5);
    EXPECT_EQ(recorders[0]->Destroy(), S_OK);
    EXPECT_EQ(recorders[0]->Destroy(), E_FAIL);
    recorders.clear();
    EXPECT_EQ(ReadRecording(host, folder / "old.wav"), Bytes(400, 9));
    EXPECT_EQ(host.log->Count("cannot open media file '/dev/null/a.wav' to record"), 1U);
    EXPECT_EQ(host.log->Count("recorder recorder: Not a directory"), 1U);
    EXPECT_EQ(host.log->Count("cannot write to file '/dev/full'. last Win32 error = 112"), 1U);
    EXPECT_EQ(host.log->Count("in active state"), 0U);
}

}  // namespace
}  // namespace zelmo::test
