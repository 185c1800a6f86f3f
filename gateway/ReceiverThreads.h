#pragma once

#include <memory>
#include <vector>

#include "platform/Thread.h"
#include "stack/rtp/MediaEndpoint.h"

namespace zelmo {

/// The threads on which RTP arrives. They wait on the media sockets until their queue stops waiting, and handle packets
/// with the resources lock held for reading.
class ReceiverThreads {
public:
    ReceiverThreads(int count, const std::shared_ptr<stack::MediaEndpoint>& endpoint);
    ~ReceiverThreads() { Stop(); }

    /// Waits at most 10 s for them.
    void Stop();

private:
    const std::shared_ptr<stack::MediaEndpoint> endpoint_;
    std::vector<platform::Thread> threads_;
};

}  // namespace zelmo
