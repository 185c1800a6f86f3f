#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/Thread.h"
#include "stack/rtp/MediaEndpoint.h"

namespace zelmo {

/// The threads on which RTP arrives. They poll the media sockets with the resources lock held for reading.
class ReceiverThreads {
public:
    ReceiverThreads(int count, const std::shared_ptr<stack::MediaEndpoint>& endpoint);
    ~ReceiverThreads() { Stop(); }

    /// Waits at most 10 s for them.
    void Stop();

private:
    const std::shared_ptr<stack::MediaEndpoint> endpoint_;
    const std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<platform::Thread> threads_;
};

}  // namespace zelmo
