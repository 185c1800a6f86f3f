// Calls on a bad network, against the media lock, and from many threads.
#include <future>

#include "gateway/SipTransportHooks.h"
#include "tests/gateway/calls/CallFixture.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

const Dial kDialSelf{.target = "sip:self@127.0.0.2"};

HRESULT AnswerAtOnce(TestCall& call, const IncomingCall&) {
    call.onOffer = [&call](ISessionDescription*, ISDPOfferer*) { return call.SendAnswer(Sdp(5000)); };
    return S_OK;
}

/// Makes the gateway's filter spare a message once three copies of it are lost. No protocol survives the loss of all
/// copies, which chance alone would bring about now and then.
void LimitBadLuck(const ComPtr<TestCallback>& log) {
    static ComPtr<TestCallback> traces;
    static std::map<std::string, int> lostCopies;
    traces = log;
    lostCopies.clear();
    stack::sip::pjsip_udp_transport_set_send_filter([] {
        int& lost = lostCopies[traces->SipTraces().back().text];
        const bool isSent = lost == 3 || FilterSipPacket() != 0;
        lost += isSent ? 0 : 1;
        return isSent ? 1 : 0;
    });
}

TEST(LossyNetwork, CallsConnectAndEndWithAFifthOfThePacketsLost) {
    constexpr size_t kCalls = 6;
    constexpr size_t kFewestLosses = 20;
    CallHost host;
    host.onIncoming = AnswerAtOnce;
    host.StartByHand();
    host->SetSipPacketLossProbability(0.2);
    LimitBadLuck(host.log);
    const auto runUntil = [&](const char* report, size_t count) {
        return host.HandleEventsUntil([&] {
            SkipSipTime(50ms);
            return host.log->Count(report) == count;
        });
    };
    for (size_t total = kCalls; host.log->Count("dropping SIP packet") < kFewestLosses; total += kCalls) {
        ASSERT_LE(total, 30 * kCalls) << "hardly anything is lost";
        std::vector<ComPtr<TestCall>> calls;
        while (calls.size() < kCalls)
            calls.push_back(host.Place(kDialSelf));
        ASSERT_TRUE(runUntil(", CONFIRMED)", 2 * total));
        for (const auto& call : calls)
            ASSERT_EQ(call->Agent()->SendByeRequest(), S_OK);
        ASSERT_TRUE(runUntil(", DISCONNCTD, 200", 2 * total));
        for (const auto& call : calls) {
            call->ReleaseAgent();
            host.NextIncoming()->ReleaseAgent();
        }
    }
    host->SetSipPacketLossProbability(0);
}

/// The signalization thread is inside one call's Offer, waiting for the media lock that another thread holds.
class MediaLock : public CallFixture {
protected:
    void SetUp() override {
        host.onIncoming = [this](TestCall& call, const IncomingCall&) {
            call.onOffer = [this, &call](ISessionDescription*, ISDPOfferer*) {
                offering_ = true;
                ComPtr<IDelayChannel> term;
                Require(host->CreateDelayChannel(Bstr("term"), term.Put()), "CreateDelayChannel");
                Finish(term);
                return call.SendAnswer(Sdp(4000));
            };
            return S_OK;
        };
        host.Start();
    }

    /// For the thread that holds the lock.
    void HangUpWhileAnotherOfferWaits(TestCall& call) {
        other.Request("INVITE", {{}, Sdp(5000)});
        EXPECT_TRUE(WaitUntil([&] { return offering_.load(); }));
        EXPECT_EQ(call.Agent()->EndSession(200, nullptr, nullptr), S_OK);
        call.ReleaseAgent();
        peer.Expect("BYE");
    }

    SipPeer other{"127.0.0.4"};

private:
    std::atomic<bool> offering_ = false;
};

TEST_F(MediaLock, EndSessionFromEndOfFileDoesNotDeadlock) {
    const auto call = Connect();
    const auto events = MakeCom<PlayerEvents>();
    events->onEndOfFile = [&] { HangUpWhileAnotherOfferWaits(*call); };
    const TemporaryFolder folder;
    auto recorder = MakeRecorder(host, folder / "heard.wav");
    Require(host->LockMedia(Bstr("test")), "LockMedia");
    auto player = MakeMemoryPlayer(host, Bytes(160, 0xD5), *events);
    test::Connect(player, recorder);
    host->UnlockMedia(Bstr("test"));
    ASSERT_TRUE(WaitUntil([&] { return events->endsOfFile == 1; }));
    other.Expect("200");
    Finish(player, recorder);
}

TEST_F(MediaLock, EndSessionUnderLockMediaDoesNotDeadlock) {
    const auto call = Connect();
    Require(host->LockMedia(Bstr("test")), "LockMedia");
    HangUpWhileAnotherOfferWaits(*call);
    host->UnlockMedia(Bstr("test"));
    other.Expect("200");
}

TEST(ManyThreads, HangUpAtAnyMomentAndLeaveNothingBehind) {
    constexpr int kThreads = 3;
    constexpr int kCallsEach = 100;
    CallHost host;
    host.log->keptLevel = LogLevel::Error;
    host.onIncoming = [](TestCall& call, const IncomingCall& incoming) {
        call.onState = [&call](CallState state, BSTR, IMessageHeaders*) {
            if (state == CallState::Disconnected)
                call.Leave();
        };
        return AnswerAtOnce(call, incoming);
    };
    host.Start();
    std::vector<std::future<void>> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < kCallsEach; ++i) {
                const auto call = MakeCom<TestCall>();
                ASSERT_TRUE(WaitUntil([&] { return call->Place(host, kDialSelf) == S_OK; }));
                call->SendOffer(Sdp(4002));
                for (int events = 0; events < i % 4 && !call->Next().starts_with("Disconnected"); ++events)
                    call->Agent()->SendUpdateRequest();
                call->Leave();
            }
        }));
    }
    threads.clear();
    const auto endpoint = Services().sipEndpoint.Require();
    EXPECT_TRUE(WaitUntil([&] {
        SkipSipTime(100ms);
        return endpoint->Loop().TimerCount() == 0;
    }));
    host.log->keptLevel = LogLevel::Debug;
    host.Stop();
    EXPECT_EQ(host.log->Count("unknown exception"), 0);
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1);
    EXPECT_EQ(endpoint.use_count(), 1);
}

TEST(SipPort, ATakenPortIsTriedAgainAndZeroPicksOne) {
    TestHost host;
    std::optional<SipPeer> squatter(std::in_place, "127.0.0.2", 5060);
    host.log->onLog = [&, failures = 0](const LogRecord& record) mutable {
        if (record.text == "cannot start UDP transport on local port 5060 (errorCode = 130048)" && ++failures == 2)
            squatter.reset();
    };
    host.Start();
    EXPECT_EQ(host.log->Errors().size(), 2);
    host.Stop();

    host.settings->Set(Setting::SipPort, 0);
    host.Start();
    EXPECT_THAT(Services().sipPort.load(), AllOf(testing::Ge(6000), testing::Lt(6000 + 13077)));
    host.Stop();

    host.settings->Set(Setting::SipPort, 70000);
    EXPECT_THROW(host.Start(), std::runtime_error);
    EXPECT_EQ(host.log->Count("unable to start UDP transport"), 1);
}

}  // namespace
}  // namespace zelmo::test
