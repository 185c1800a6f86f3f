#pragma once

#include <sys/epoll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "stack/Descriptor.h"
#include "stack/QueuedSocket.h"

namespace zelmo::stack {

/// Waits for packets on many sockets and hands them to each socket's handler.
///
/// Any number of threads may poll at once. A packet wakes one of them, and one socket's packets are handled one at a
/// time and in order. A slow handler holds up its own thread only.
class SocketQueue {
public:
    /// The sockets that one wait has found ready. No other wait finds the same packets, so they must be served.
    struct Ready {
        std::array<epoll_event, 16> events;
        size_t count = 0;
    };

    static Status Create(std::unique_ptr<SocketQueue>& queue);
    /// Closes the sockets that are still in the queue. No thread may be polling.
    ~SocketQueue();

    /// Takes over an open socket until QueuedSocket::Close. Packets longer than maxPacketSize are dropped.
    Status Add(UdpSocket socket, size_t maxPacketSize, QueuedSocket::Handler handler,
               std::shared_ptr<QueuedSocket>& added);

    /// Waits at most that long for packets, handles those that have come and sends what was pending. A flood does not
    /// keep it from returning. What a handler throws passes through, and the queue stays usable.
    Status Poll(std::chrono::milliseconds timeout);
    /// The two halves of Poll, for a thread that needs a lock for the second only.
    Status Wait(std::chrono::milliseconds timeout, Ready& ready);
    void Serve(const Ready& ready);

    /// Ends one wait at once: one that is in progress, or else the next.
    void Wake();
    /// Ends every wait at once, now and for good.
    void StopWaiting();
    bool HasStoppedWaiting() const { return hasStoppedWaiting_; }

private:
    friend class QueuedSocket;

    SocketQueue() = default;
    Status Open();
    Status Control(int operation, int handle, uint32_t events);
    std::shared_ptr<QueuedSocket> Find(int handle);
    void Remove(int handle);

    Descriptor epoll_;
    Descriptor wake_;
    Descriptor stop_;
    std::atomic<bool> hasStoppedWaiting_{false};
    std::mutex mutex_;
    std::unordered_map<int, std::shared_ptr<QueuedSocket>> sockets_;
};

}  // namespace zelmo::stack
