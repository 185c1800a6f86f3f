#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <source_location>
#include <thread>
#include <vector>

#include "stack/UdpSocket.h"

namespace zelmo::stack {

class QueuedSocket;
class SocketQueue;

/// Drop a packet that cannot be sent at once.
constexpr unsigned PJ_IOQUEUE_NO_PENDING_SEND = 0x40000000;
/// Queue the packet without trying to send it first.
constexpr unsigned PJ_IOQUEUE_ALWAYS_ASYNC = 0x80000000;

/// Sends one packet without blocking, from the source as UdpSocket::SendTo says. Pending means that a copy was
/// queued, which a later Poll sends. On a failure the length becomes -1.
Status pj_ioqueue_sendto(QueuedSocket& key, const void* data, ssize_t& length, unsigned flags,
                         const SocketAddress& address, const SocketAddress& source = {});

/// Times the socket call of every send. Both run on the sending thread, and end gets the record that begin returned.
struct DelayMeasureHooks {
    void* (*begin)(const char* functionName, std::source_location where);
    void (*end)(void* record, const char* actionName, double warningMs, double criticalMs);
};

/// The hooks must stay valid while they are installed; null removes them.
void SetDelayMeasureHooks(const DelayMeasureHooks* hooks);

/// A socket in a SocketQueue, made by SocketQueue::Add. Any thread may send through it or close it.
class QueuedSocket {
public:
    /// Runs on a polling thread. The bytes are valid during the call only.
    using Handler = std::function<void(const Datagram&)>;

    static constexpr size_t kLargestPacket = 65536;

    QueuedSocket(SocketQueue& queue, UdpSocket socket, size_t maxPacketSize, Handler handler);

    const SocketAddress& LocalAddress() const { return local_; }

    /// Leaves the queue and frees the port. Waits for a handler that is running on another thread, so none runs
    /// afterwards. Later sends give Cancelled.
    void Close();

private:
    friend class SocketQueue;
    friend Status pj_ioqueue_sendto(QueuedSocket&, const void*, ssize_t&, unsigned, const SocketAddress&,
                                    const SocketAddress&);

    struct PendingSend {
        std::vector<uint8_t> bytes;
        SocketAddress destination;
        SocketAddress source;
    };

    Status Send(std::span<const uint8_t> bytes, unsigned flags, const SocketAddress& destination,
                const SocketAddress& source);
    Status SendAtOnce(std::span<const uint8_t> bytes, const SocketAddress& destination, const SocketAddress& source);
    Status SendLater(std::span<const uint8_t> bytes, const SocketAddress& destination, const SocketAddress& source);
    void SendPending();

    void ReceiveWaiting();
    bool BeginReceiving();
    bool ReceiveBatch();
    void EndReceiving(bool drained);

    /// Has the queue report the socket again if it is ready. The mutex is held.
    void Rearm();

    SocketQueue& queue_;
    const int handle_;
    const SocketAddress local_;
    const size_t maxPacketSize_;
    const Handler handler_;
    std::atomic<bool> closed_ = false;

    /// Guards what follows. It is never held while a handler, a hook or the log runs.
    std::mutex mutex_;
    UdpSocket socket_;
    std::list<PendingSend> pending_;
    std::thread::id receiver_;  ///< The thread that is handling packets, if any.
    bool missedEdge_ = false;   ///< Another thread was told of packets meanwhile, and left them.
    std::condition_variable receiverLeft_;
};

}  // namespace zelmo::stack
