#pragma once

#include "tests/host/TestHost.h"

namespace zelmo::test {

/// A running gateway in which the target's own thread does all the work, so that an input takes the same course every
/// time. A fault or an unexpected exception that one of the gateway's guards stops is a finding.
class FuzzedHost : public TestHost {
public:
    FuzzedHost();

    HRESULT AnswerWithTerm(ISessionDescription& offer, ComPtr<ILocalRTPTerm>& term);
    /// The receiver thread's work: handles the RTP and RTCP that has been sent.
    static void ReceiveMedia();
    /// Checks that the input has left no object of the gateway alive, and forgets its log.
    void EndInput();

private:
    size_t idleObjects_;
};

}  // namespace zelmo::test
