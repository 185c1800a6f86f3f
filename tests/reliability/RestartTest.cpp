#include "tests/reliability/LiveCalls.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

/// When the host lets go of its agents and terms, seen from the gateway's Destroy.
enum class Moment { Before, During, After, InTheNextRun };

class Restart : public LiveCalls, public testing::WithParamInterface<Moment> {
protected:
    Restart() {
        host.log->keptLevel = LogLevel::Debug;
        host.log->onLog = [this](const LogRecord& record) {
            stagesBegun += record.text.starts_with("destroying MediaGateway...");
            stagesBegun.notify_all();
        };
    }

    void SetUp() override {}

    /// Takes the objects out of the calls, and has the first call recorded.
    void HoldCalls() {
        for (const auto& call : Calls())
            held.push_back(call->GiveUp());
        ForgetCalls();
        recorder = MakeRecorder(host, folder / "call.wav");
        Connect(held.front().echo, recorder);
    }

    /// A tidy host ends and destroys things first, which may fail by now; a careless one only releases them.
    void LetGo(bool isTidy) {
        if (isTidy && recorder)
            recorder->Destroy();
        recorder.Reset();
        for (; !held.empty(); held.pop_back()) {
            if (isTidy) {
                held.back().agent->EndSession(603, nullptr, nullptr);
                held.back().DestroyTerms();
            }
        }
    }

    /// While packets keep coming, and the signalization thread is in HandleEvents.
    void DestroyInMidCall() {
        const std::jthread traffic([&](const std::stop_token& stop) {
            for (; !stop.stop_requested(); std::this_thread::sleep_for(1ms)) {
                for (Caller& caller : callers)
                    caller.Speak();
                callers.front().sip.Request("UPDATE");
            }
        });
        long moduleHandle = 0;
        EXPECT_EQ(host->Destroy(&moduleHandle), S_OK);
        host.Stop();
    }

    /// Each round meets another stage of the tear-down.
    void Run(int round, bool isTidy) {
        stagesBegun = 0;
        StartAndCall();
        LetGo(isTidy);
        HoldCalls();
        ASSERT_TRUE(AllHearEcho());

        std::jthread releaser;
        if (GetParam() == Moment::Before)
            LetGo(isTidy);
        if (GetParam() == Moment::During) {
            releaser = std::jthread([&] {
                for (int seen; (seen = stagesBegun) <= round / 2;)
                    stagesBegun.wait(seen);
                LetGo(isTidy);
            });
        }
        DestroyInMidCall();
        if (GetParam() == Moment::After)
            LetGo(isTidy);
        EXPECT_THAT(ReadRecording(folder / "call.wav"), testing::Not(testing::IsEmpty()));
    }

    const TemporaryFolder folder;
    std::atomic<int> stagesBegun{0};
    std::vector<EchoCall::Objects> held;
    ComPtr<ILocalMediaTerm> recorder;
};

TEST_P(Restart, InMidCallWorksAgainAndAgainAndLeavesNothingBehind) {
    constexpr int kStages = 8;
    const size_t descriptors = DescriptorCount();
    const uint32_t settingsReferences = ReferenceCount(*host.settings);
    for (int round = 0; round < 2 * kStages; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(Run(round, round % 2 == 0));
    }
    LetGo(true);
    callers.clear();

    EXPECT_EQ(host.log->Count("unknown exception"), 0) << testing::PrintToString(host.log->Errors());
    EXPECT_EQ(DescriptorCount(), descriptors);
    EXPECT_EQ(ReferenceCount(*host.settings), settingsReferences);
    EXPECT_EQ(ReferenceCount(*host.log), 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, Restart,
                         testing::Values(Moment::Before, Moment::During, Moment::After, Moment::InTheNextRun));

}  // namespace
}  // namespace zelmo::test
