#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/Thread.h"
#include "stack/rtp/MediaEndpoint.h"

namespace zelmo {

/// The threads on which RTP, RTCP and relayed datagrams arrive. They poll the media endpoint's socket queue under the
/// resources read lock.
class MediaReceiverThreads {
public:
    /// Starts as many as the settings ask for.
    explicit MediaReceiverThreads(const std::shared_ptr<stack::MediaEndpoint>& endpoint);
    /// Stops them, and waits at most ten seconds for those that the host holds up.
    ~MediaReceiverThreads();

private:
    /// Owned by the threads too, in case one is left behind.
    struct Shared {
        std::shared_ptr<stack::MediaEndpoint> endpoint;
        std::atomic<bool> stop{false};
    };

    static void RTPReceiverThreadEntry(const Shared& shared);
    void Stop();

    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<platform::Thread> threads_;
};

}  // namespace zelmo
