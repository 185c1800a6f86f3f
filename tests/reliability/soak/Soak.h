#pragma once

#include <list>

#include "tests/reliability/soak/Bridge.h"

namespace zelmo::test {

/// A gateway that bridges one SIPp to another, 12 calls at a time, with every pair of codecs and every kind of ending,
/// while host threads connect terms of their own to the calls and take them away again. Whatever goes wrong throws.
class Soak {
public:
    Soak();

    /// Returns when that many calls, two to a bridge, are over, their recordings checked, and the gateway is at rest.
    void Run(int calls);
    /// Destroys the gateway, which must find no unfreed resources.
    void Finish();

    int Recordings() const { return bridgesMade_; }
    /// Those that hold some of the prompt. On a busy machine it may not get there before the end of the call.
    int AudibleRecordings() const { return audibleRecordings_; }
    int ConnectionsMeddled() const { return connectionsMeddled_; }

private:
    HRESULT Take(const IncomingCall& incoming);
    void RunSipp(int bridges);
    void HostThread(const std::stop_token& stop, unsigned seed);
    void Meddle(const ComPtr<ILocalMediaTerm>& term, VARIANT_BOOL kind);
    std::list<std::shared_ptr<Bridge>> LiveBridges();
    std::string RecordingPath(int bridgeNumber) const;
    void CheckRecordings(int count);
    void CheckLog();

    const TemporaryFolder folder_;
    const Bytes prompt_;
    std::counting_semaphore<> lines_{Bridge::kMostBridges};
    std::atomic<int> bridgesMade_{0};
    std::atomic<int> connectionsMeddled_{0};
    int audibleRecordings_ = 0;

    TestHost host_;
    std::mutex mutex_;
    std::list<std::shared_ptr<Bridge>> bridges_;
};

}  // namespace zelmo::test
