#pragma once

#include <gmock/gmock.h>

#include "services/MediaGatewayCommon.h"
#include "stack/sip/Endpoint.h"
#include "tests/host/TestCall.h"

namespace zelmo::test {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

/// Lets that much time pass at once for the running gateway's SIP timers.
inline void SkipSipTime(std::chrono::milliseconds time) {
    Services().sipEndpoint.Require()->Loop().SkipTime(time);
}

/// A running gateway and a scripted peer.
class CallFixture : public testing::Test {
protected:
    /// Another address leaves the usual one to SIPp.
    explicit CallFixture(const char* peerAddress = "127.0.0.3") : peer(peerAddress) {}

    void SetUp() override { host.Start(); }

    /// The gateway calls the peer, which answers. The handlers of a given call stay in place.
    ComPtr<TestCall> Connect(ComPtr<TestCall> call = nullptr, const Dial& dial = {}) {
        if (!call)
            call = host.NewCall();
        Require(call->Place(host, dial), "CreateInviteSessionUAC");
        peer.Respond(peer.Expect("INVITE"), "200 OK", {{}, Sdp(5000)});
        peer.Expect("ACK");
        EXPECT_TRUE(call->WaitFor("Confirmed"));
        return call;
    }

    /// The peer calls the gateway, whose host gets the offer.
    ComPtr<TestCall> BeCalled() {
        peer.NewCall();
        peer.Request("INVITE", {{}, Sdp(5000)});
        auto call = host.NextIncoming();
        EXPECT_EQ(call->Next(), "offer 5000");
        return call;
    }

    /// Whether exactly one error was logged since the last look, and it holds the text.
    testing::AssertionResult LoggedError(const std::string& text) {
        const auto errors = host.log->Errors();
        host.log->Clear();
        if (errors.size() == 1 && errors.front().find(text) != std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the errors are " << testing::PrintToString(errors);
    }

    CallHost host;
    SipPeer peer;
};

}  // namespace zelmo::test
