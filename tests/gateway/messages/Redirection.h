#pragma once

#include "tests/gateway/calls/CallFixture.h"

namespace zelmo::test {

/// Places a call that the peer redirects with these headers, and gives the headers that the host sees at its end.
inline ComPtr<IMessageHeaders> HeadersOfARedirection(CallHost& host, SipPeer& peer,
                                                     const std::vector<std::string>& headers) {
    std::atomic<IMessageHeaders*> received{};
    const auto call = host.NewCall();
    call->onState = [&](CallState state, BSTR, IMessageHeaders* given) {
        if (state == CallState::Disconnected)
            received = ComPtr(given).Detach();
    };
    Require(call->Place(host), "CreateInviteSessionUAC");
    peer.Respond(peer.Expect("INVITE"), "302 Moved", {headers});
    EXPECT_TRUE(WaitUntil([&] { return received.load(); }));
    return ComPtr<IMessageHeaders>::Adopt(received);
}

}  // namespace zelmo::test
