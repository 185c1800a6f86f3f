#pragma once

#include <semaphore>

#include "tests/host/Terms.h"
#include "tests/host/TestCall.h"

namespace zelmo::test {

/// An incoming call, put through to an outgoing one. A prompt is played to the caller and the callee is recorded, so
/// between parties that echo, the recording holds the prompt after its way through both calls. When the prompt is
/// over, so is the bridge. Any thread may use it.
class Bridge : public std::enable_shared_from_this<Bridge> {
public:
    /// The gateway takes 12 calls at a time.
    static constexpr int kMostBridges = 6;
    static constexpr const char* kCalleePort = "5064";

    /// A party hangs up when it gets an INFO, and the other call is then ended from OnStateChanged.
    enum class Ending { ByCaller, ByCallee, FromMediaCallback, FromHostThread };
    static constexpr int kEndings = 4;

    struct Plan {
        int callerPayloadType;
        int calleePayloadType;
        Ending ending;
        std::span<const uint8_t> prompt;
        std::string recordingPath;
    };

    /// A bridge holds one of the lines for as long as it has agents.
    Bridge(TestHost& host, std::counting_semaphore<>& lines, Plan plan)
        : host_(host), lines_(lines), plan_(std::move(plan)) {}

    /// The body of OnCreatedSession_UAS.
    HRESULT Take(const IncomingCall& incoming);

    /// For a host thread: does what is left to it once the prompt is over. True when the bridge has ended.
    bool Tend();
    /// Those that it has at the moment.
    std::vector<ComPtr<ILocalMediaTerm>> Terms();

private:
    /// A handler that does nothing once the bridge has gone.
    template <class... Arguments>
    auto Handler(void (Bridge::*method)(Arguments...));

    void CallCallee(ISessionDescription* offer, ISDPOfferer*);
    void AnswerCaller(ISessionDescription* calleesAnswer);
    void OnCallerState(CallState state, BSTR, IMessageHeaders*);
    void OnCalleeState(CallState state, BSTR, IMessageHeaders*);
    void PlayPrompt();
    void OnEndOfPrompt();

    void End(const TestCall* hasHungUp);
    void EndCalls(const TestCall* hasHungUp = nullptr);
    void DestroyTerms();
    ComPtr<ILocalMediaTerm> Keep(ComPtr<ILocalMediaTerm> term);

    TestHost& host_;
    std::counting_semaphore<>& lines_;
    const Plan plan_;
    const ComPtr<TestCall> caller_ = MakeCom<TestCall>();
    const ComPtr<TestCall> callee_ = MakeCom<TestCall>();
    std::atomic<bool> needsHostThread_{false};
    std::atomic<bool> hasEnded_{false};

    /// For the signalization thread, until the prompt plays.
    ComPtr<ILocalRTPTerm> callerRtp_;
    ComPtr<ILocalRTPTerm> calleeRtp_;

    std::mutex mutex_;
    std::vector<ComPtr<ILocalMediaTerm>> terms_;
};

}  // namespace zelmo::test
