#include <gmock/gmock.h>

#include <future>

#include "platform/Library.h"
#include "tests/host/SpeechTerms.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class RecognizerTest : public testing::Test {
protected:
    HRESULT TryToCreate(const std::string& commands) {
        ComPtr<ILocalMediaTerm> term;
        return host->CreateLocalSpeechRecognizer(Bstr("listener"), nullptr, Bstr(commands), nullptr, events.Get(),
                                                 term.Put());
    }

    /// Keeps frames coming, as a call does: a command is reported with a frame.
    ComPtr<ILocalMediaTerm> FeedSilence(const ComPtr<ILocalMediaTerm>& recognizer) {
        auto silence = MakeMemoryPlayer(host, Encode(PayloadType::Pcma, Pcm(8000)), *MakeCom<PlayerEvents>(), 1000);
        Connect(silence, recognizer);
        return silence;
    }

    /// Returns once only the pause after the text is left to play.
    ComPtr<ILocalMediaTerm> Say(const std::string& text, const char* voice, const ComPtr<ILocalMediaTerm>& recognizer) {
        const auto spoken = MakeCom<PlayerEvents>();
        Require(host->LockMedia(Bstr("test")), "LockMedia");
        auto player = MakeTtsPlayer(host, text, *spoken, voice);
        Connect(player, recognizer);
        Require(host->UnlockMedia(Bstr("test")), "UnlockMedia");
        EXPECT_TRUE(WaitUntil([&] { return spoken->endsOfFile > 0; }));
        return player;
    }

    /// Gives the host the gateway of a copy of the libraries in the folder, which holds no plug-in. The copy is laid
    /// out as an installation is: each library's file, and the links of its soname and of its plain name.
    void UseLibrariesCopiedTo(const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(libraries)) {
            const std::filesystem::path name = entry.path().filename();
            if (name.string().starts_with("libZelmo."))
                std::filesystem::copy(entry.path(), folder / name, std::filesystem::copy_options::copy_symlinks);
        }
        auto library = platform::Library::Load(folder + "/libZelmo.SIP.unmanaged.so");
        library.Pin();
        HRESULT (*createMediaGateway)(IMediaGateway**) = nullptr;
        ASSERT_TRUE(library.Find("CreateMediaGateway", createMediaGateway));
        createMediaGateway(host.gateway.Put());
    }

    const std::filesystem::path libraries = ZELMO_LIBRARY_DIR;
    const ComPtr<RecognizerEvents> events = MakeCom<RecognizerEvents>();
    TestHost host;
};

TEST_F(RecognizerTest, HearsEachCommandOfThePlayerOnceAndNoneInSilence) {
    PreloadSpeechEngine();
    host.Start();
    auto recognizer = MakeRecognizer(host, "yes,no,operator", *events);
    const auto idleEvents = MakeCom<RecognizerEvents>();
    auto idle = MakeRecognizer(host, "yes,no,operator", *idleEvents);
    auto idleLine = FeedSilence(idle);

    std::vector<std::string> spoken;
    for (const auto& [command, voice] : {std::pair{"operator", "rms"}, {"no", "slt"}, {"yes", "kal"}, {"yes", "rms"}}) {
        spoken.emplace_back(command);
        auto player = Say(command, voice, recognizer);
        auto line = FeedSilence(recognizer);
        ASSERT_TRUE(WaitUntil([&] { return events->Commands().size() >= spoken.size(); })) << command;
        Finish(player, line);
    }
    EXPECT_EQ(recognizer->Destroy(), S_OK);
    EXPECT_EQ(ReferenceCount(*events), 1u);
    Finish(recognizer, idle, idleLine);

    EXPECT_EQ(events->Commands(), spoken);
    EXPECT_THAT(idleEvents->Commands(), IsEmpty());
    EXPECT_EQ(host.log->Count("created speech recognizer listener (menu)"), 2u);
    EXPECT_EQ(host.log->Count("speech recognizer listener recognized command 'yes'"), 2u);
    EXPECT_EQ(host.log->Count("destroyed speech recognizer listener"), 2u);
    EXPECT_EQ(host.log->Count("loaded Lyrec.DLL"), 1u);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

TEST_F(RecognizerTest, MayBeReleasedWhileActiveFromItsOwnCallbackAndAfterTheGateway) {
    PreloadSpeechEngine();
    host.Start();
    const auto survivor = MakeRecognizer(host, "no", *MakeCom<RecognizerEvents>());
    auto recognizer = MakeRecognizer(host, "operator", *events);
    events->onCommand = [&] { recognizer.Reset(); };
    // The command cannot come before this thread has done with the recognizer.
    Require(host->LockMedia(Bstr("test")), "LockMedia");
    auto player = MakeTtsPlayer(host, "operator", *MakeCom<PlayerEvents>(), "rms");
    Connect(player, recognizer);
    auto line = FeedSilence(recognizer);
    Require(host->UnlockMedia(Bstr("test")), "UnlockMedia");

    ASSERT_TRUE(host.log->WaitFor("destroyed speech recognizer listener"));
    Finish(player, line);
    host.Stop();
    EXPECT_THAT(host.log->Errors(), ElementsAre(testing::HasSubstr("is being destroyed in active state")));
}

TEST_F(RecognizerTest, RefusesUnknownWordsAndOverlongParameters) {
    PreloadSpeechEngine();
    host.Start();
    for (const char* commands : {"yes,xqzzy", "", "yes,no,operator,sales,main menus"})
        EXPECT_EQ(TryToCreate(commands), E_FAIL) << commands;
    EXPECT_EQ(host.log->Count("exception in MediaGateway::CreateLocalSpeechRecognizer_Internal cannot create speech "
                              "recognizer"),
              3u);
    EXPECT_EQ(ReferenceCount(*events), 1u);
    EXPECT_EQ(TryToCreate("yes,no,operator,sales,main menu"), S_OK);
}

TEST_F(RecognizerTest, TheLibraryRunsWithoutThePlugInAndTakesAHostsOwn) {
    const TemporaryFolder folder;
    UseLibrariesCopiedTo(folder.Path());
    host.Start();
    const auto install = [&](const std::filesystem::path& plugIn) {
        std::filesystem::remove(folder / "Lyrec.DLL");
        std::filesystem::copy(plugIn, folder / "Lyrec.DLL");
    };

    WriteTextFile(folder / "Lyrec.DLL", "");
    EXPECT_EQ(TryToCreate("yes"), E_FAIL);
    EXPECT_EQ(host.log->Count("cannot load library \"Lyrec.DLL\"\r\n"), 1u);
    install(libraries / "mp3dec.dll");
    EXPECT_EQ(TryToCreate("yes"), E_FAIL);
    EXPECT_EQ(host.log->Count("cannot load library \"Lyrec.DLL\": GetProcAddress() failed"), 1u);

    install(SCRIPTED_SPEECH_ENGINE);
    auto recognizer = MakeRecognizer(host, "anything", *events);
    auto line = FeedSilence(recognizer);
    EXPECT_TRUE(WaitUntil([&] { return events->Commands().size() == 2; }));
    Finish(recognizer, line);
    EXPECT_THAT(events->Commands(), ElementsAre("yes", std::string(32, 'x')));
    EXPECT_EQ(host.log->Count("error in speech recognizer listener (ID = 77): cannot process PCMA frame"), 1u);

    host.Stop();
    long moduleHandle = 0;
    EXPECT_EQ(host->Destroy(&moduleHandle), S_OK);
}

TEST_F(RecognizerTest, ThePlugInComesFromTheGatewaysFolderAndFromNowhereElse) {
    const auto decoys = SearchPathOfRerun();
    if (!decoys) {
        // A library of that name without its functions, which the search would find first.
        const TemporaryFolder decoyFolder;
        std::filesystem::copy(libraries / "mp3dec.dll", decoyFolder / "Lyrec.DLL");
        RerunWithSearchPath(decoyFolder.Path());
        return;
    }
    const TemporaryFolder folder;
    UseLibrariesCopiedTo(folder.Path());
    host.Start();
    EXPECT_EQ(TryToCreate("yes"), E_FAIL);
    EXPECT_THAT(host.log->Errors(),
                ElementsAre("exception in MediaGateway::CreateLocalSpeechRecognizer_Internal cannot load library "
                            "\"Lyrec.DLL\"\r\n"));
    std::filesystem::copy(libraries / "Lyrec.DLL", folder.Path());
    EXPECT_EQ(MakeRecognizer(host, "yes", *events)->Destroy(), S_OK);
}

// An engine may finish the utterance that it is decoding before its instance ends: the gateway's Destroy waits for
// that, and nothing else does.
TEST_F(RecognizerTest, ItsDestroyWaitsNeitherForTheEngineNorLetsAnEventThroughButTheGatewaysWaitsForTheEngine) {
    const TemporaryFolder folder;
    UseLibrariesCopiedTo(folder.Path());
    std::filesystem::copy(SCRIPTED_SPEECH_ENGINE, folder / "Lyrec.DLL");
    host.Start();
    auto engine = platform::Library::Load(folder / "Lyrec.DLL");
    void (*endDestroys)() = nullptr;
    int (*endedDestroys)() = nullptr;
    ASSERT_TRUE(engine.Find("EndDestroys", endDestroys) && engine.Find("EndedDestroys", endedDestroys));
    // Should a Destroy below wait for the engine after all, this lets it go on, late.
    auto ending = std::async(std::launch::async, [&] {
        std::ignore = host.log->WaitFor("destroying MediaGateway... destroying thread pool");
        endDestroys();
    });

    const auto otherEvents = MakeCom<RecognizerEvents>();
    auto other = MakeRecognizer(host, "holding", *otherEvents);
    auto otherLine = FeedSilence(other);
    auto recognizer = MakeRecognizer(host, "holding", *events);
    auto line = FeedSilence(recognizer);
    ASSERT_TRUE(WaitUntil([&] { return !events->Commands().empty(); }));
    Finish(recognizer, line);
    EXPECT_EQ(endedDestroys(), 0) << "the engine's instance has not ended yet";
    const size_t heard = events->Commands().size();
    const size_t otherHeard = otherEvents->Commands().size();
    ASSERT_TRUE(WaitUntil([&] { return otherEvents->Commands().size() > otherHeard + 3; }));
    EXPECT_EQ(events->Commands().size(), heard);

    Finish(other, otherLine);
    host.Stop();
    long moduleHandle = 0;
    EXPECT_EQ(host->Destroy(&moduleHandle), S_OK);
    EXPECT_EQ(endedDestroys(), 2);
    ending.get();
}

}  // namespace
}  // namespace zelmo::test
