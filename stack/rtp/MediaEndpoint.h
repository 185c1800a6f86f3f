#pragma once

#include <memory>

#include "stack/SocketQueue.h"
#include "stack/rtp/CodecManager.h"

namespace zelmo::stack {

/// What all media transports and streams share. It has no threads: its owner polls the queue.
///
/// Destroying it closes the transports' sockets. Transports and streams may outlive it, but carry nothing any more.
class MediaEndpoint {
public:
    static Status Create(std::unique_ptr<MediaEndpoint>& endpoint) {
        auto created = std::make_unique<MediaEndpoint>();
        const Status status = SocketQueue::Create(created->queue_);
        if (status == Status::Success)
            endpoint = std::move(created);
        return status;
    }

    SocketQueue& Queue() { return *queue_; }
    CodecManager& Codecs() { return codecs_; }

private:
    std::unique_ptr<SocketQueue> queue_;
    CodecManager codecs_;
};

}  // namespace zelmo::stack
