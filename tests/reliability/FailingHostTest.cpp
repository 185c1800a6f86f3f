// Each kind of callback goes wrong in each way, for one call, while the others talk.
#include "tests/reliability/LiveCalls.h"
#include "tests/support/Faults.h"

namespace zelmo::test {
namespace {

enum class Failure { Result, Exception, AccessViolation, DivisionByZero };

/// Makes one callback fail once.
class Trap {
public:
    explicit Trap(Failure failure) : failure_(failure) {}

    /// Does something that must lead to the callback, and waits until that has failed.
    void Spring(const char* callback, const std::function<void()>& cause) {
        armed_ = callback;
        cause();
        if (!WaitUntil([&] { return !armed_; }))
            throw std::runtime_error(std::string(callback) + " was not called");
    }

    /// What the callback does first.
    HRESULT In(std::string_view callback) {
        const char* armed = armed_;
        if (!armed || armed != callback || !armed_.compare_exchange_strong(armed, nullptr))
            return S_OK;
        if (failure_ == Failure::Exception)
            throw std::logic_error("the host's mistake");
        if (failure_ == Failure::AccessViolation)
            WriteToAddress(16);
        if (failure_ == Failure::DivisionByZero)
            DivideByZero();
        return E_FAIL;
    }

private:
    const Failure failure_;
    std::atomic<const char*> armed_{nullptr};
};

class TrappedCall : public EchoCall {
public:
    TrappedCall(TestHost& host, ISIPUserAgent* agent, Trap& trap)
        : EchoCall(*host.gateway, host.settings, agent), trap_(trap) {}

    HRESULT Offer(ISessionDescription* offer, ISDPOfferer* offerer) override {
        return FAILED(trap_.In("Offer")) ? E_FAIL : EchoCall::Offer(offer, offerer);
    }
    HRESULT OnStateChanged(CallState state, long, BSTR, BSTR, IMessageHeaders*) override {
        EchoCall::OnStateChanged(state, 0, nullptr, nullptr, nullptr);
        return trap_.In(state == CallState::Disconnected ? "Disconnected" : "OnStateChanged");
    }
    HRESULT OnReceivedInfo(BSTR) override { return trap_.In("OnReceivedInfo"); }
    HRESULT OnReceivedUpdate() override { return trap_.In("OnReceivedUpdate"); }
    HRESULT OnReceivedRefer(BSTR, BSTR, IReferee*) override { return trap_.In("OnReceivedRefer"); }
    HRESULT OnReceivedDigit(BSTR) override { return trap_.In("OnReceivedDigit"); }
    HRESULT OnReceivedFirstRtpPacket(BSTR, long) override { return trap_.In("OnReceivedFirstRtpPacket"); }

private:
    Trap& trap_;
};

class FailingHost : public LiveCalls, public testing::WithParamInterface<Failure> {
protected:
    FailingHost() {
        host.log->keptLevel = LogLevel::Debug;
        host.log->onLog = [this](const LogRecord&) { trap.In("WriteLog"); };
    }

    ComPtr<EchoCall> MakeCall(ISIPUserAgent* agent) override {
        return FAILED(trap.In("OnCreatedSession_UAS")) ? nullptr : MakeCom<TrappedCall>(host, agent, trap);
    }

    void Survive(const char* callback, const std::function<void()>& cause) {
        SCOPED_TRACE(callback);
        ASSERT_NO_THROW(trap.Spring(callback, cause));
        ASSERT_TRUE(AllHearEcho());
    }

    /// No lock is left held, and no reference.
    void ExpectCleanEnd() {
        for (Caller& caller : callers)
            caller.HangUp();
        callers.front().sip.ExpectNothing();
        host.log->Clear();
        host.Stop();
        EXPECT_EQ(host.log->Count("dumping unfreed resources"), 0);
        EXPECT_EQ(host.log->Count("MediaGateway is destroyed"), 1);
    }

    Trap trap{GetParam()};
    Caller unlucky{kLiveCalls};
};

TEST_P(FailingHost, WhileACallIsSetUpLeavesNoCallerWaitingForEver) {
    Survive("OnCreatedSession_UAS", [&] { unlucky.Dial(); });
    unlucky.sip.Ack(unlucky.sip.Expect("500"));

    // An offer that the host fails to take refuses the call.
    Survive("Offer", [&] { unlucky.Dial(); });
    unlucky.sip.Ack(unlucky.sip.Expect("488"));

    Survive("OnStateChanged", [&] { unlucky.Call(); });
    EXPECT_TRUE(unlucky.HearsEcho());
    Survive("Disconnected", [&] { unlucky.HangUp(); });
    ExpectCleanEnd();
}

TEST_P(FailingHost, InACallCostsNotEvenThatCallItsAudio) {
    const auto request = [&](const char* method, const SipContent& content, const char* status) {
        return [=, this] {
            unlucky.sip.Request(method, content);
            const SipText response = unlucky.sip.Expect(status);
            if (response.Header("CSeq").ends_with("INVITE"))
                unlucky.sip.Ack(response);
        };
    };
    const auto events = MakeCom<PlayerEvents>();
    events->onEndOfFile = [&] { trap.In("OnEndOfFile"); };
    const auto play = [&] {
        auto player = MakeMemoryPlayer(host, Bytes(400), *events);
        Connect(Calls().back()->Share().rtp, player);  // Onto the call's own media thread.
        EXPECT_TRUE(host.log->WaitFor("from memory on EOF"));
        Finish(player);
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"OnReceivedFirstRtpPacket", [&] { unlucky.Speak(); }},
        {"OnReceivedDigit", [&] { unlucky.KeyDigit(); }},
        {"OnEndOfFile", play},
        {"OnReceivedInfo", request("INFO", {{"Content-Type: application/dtmf-relay"}, "Signal=1"}, "200")},
        {"OnReceivedUpdate", request("UPDATE", {}, "200")},
        {"OnReceivedRefer", request("REFER", {{"Refer-To: <sip:other@127.0.0.4>"}}, "500")},
        {"Offer", request("INVITE", {{}, Sdp(5000)}, "488")},
        {"WriteLog", [&] { EXPECT_EQ(host->LoadProfile(), S_OK); }},
    };
    unlucky.Call();
    for (const auto& [callback, cause] : cases) {
        ASSERT_NO_FATAL_FAILURE(Survive(callback, cause));
        ASSERT_TRUE(unlucky.HearsEcho()) << callback;
    }
    unlucky.HangUp();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Failures, FailingHost,
                         testing::Values(Failure::Result, Failure::Exception, Failure::AccessViolation,
                                         Failure::DivisionByZero));

}  // namespace
}  // namespace zelmo::test
