#pragma once

#include <gmock/gmock.h>

#include <deque>

#include "tests/host/Caller.h"
#include "tests/host/EchoCall.h"
#include "tests/host/Terms.h"

namespace zelmo::test {

/// A gateway that echoes its callers, with some of them on the line.
class LiveCalls : public testing::Test {
protected:
    static constexpr int kLiveCalls = 3;

    LiveCalls() {
        host.log->keptLevel = LogLevel::Info;
        host.log->onIncomingCall = [this](const IncomingCall& incoming) { return Take(incoming); };
    }

    void SetUp() override { StartAndCall(); }

    void TearDown() override {
        for (const auto& call : Calls())
            call->GiveUp().DestroyTerms();
        host.Stop();
    }

    void StartAndCall() {
        host.Start();
        callers.clear();
        for (int line = 0; line < kLiveCalls; ++line)
            callers.emplace_back(line).Call();
    }

    /// Every caller says one more packet, and must get it back unchanged.
    [[nodiscard]] bool AllHearEcho() { return std::ranges::all_of(callers, &Caller::HearsEcho); }

    /// In the order in which they came, since the last ForgetCalls.
    std::vector<ComPtr<EchoCall>> Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    void ForgetCalls() {
        const std::lock_guard lock(mutex_);
        calls_.clear();
    }

    virtual ComPtr<EchoCall> MakeCall(ISIPUserAgent* agent) {
        return MakeCom<EchoCall>(*host.gateway, host.settings, agent);
    }

    TestHost host;
    std::deque<Caller> callers;

private:
    HRESULT Take(const IncomingCall& incoming) {
        const ComPtr<EchoCall> call = MakeCall(incoming.agent);
        if (!call)
            return E_FAIL;
        *incoming.manager = ComPtr<ISIPUAManager>(call).Detach();
        *incoming.localSdpAgent = ComPtr<ISDPAgent>(call).Detach();
        *incoming.settings = ComPtr<ISettings>(host.settings).Detach();
        *incoming.name = Bstr("incoming").Detach();
        const std::lock_guard lock(mutex_);
        calls_.push_back(call);
        return S_OK;
    }

    std::mutex mutex_;
    std::vector<ComPtr<EchoCall>> calls_;
};

}  // namespace zelmo::test
