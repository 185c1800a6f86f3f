#include "stack/QueuedSocket.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stack/Log.h"
#include "stack/SocketQueue.h"

namespace zelmo::stack {
namespace {

constexpr size_t kPacketsPerBatch = 8;
constexpr size_t kMaxPendingSends = 1024;
constexpr double kSendWarningMs = 1;
constexpr double kSendCriticalMs = 20;
constexpr const char* kTraceSender = "halvo trace";

std::atomic<const DelayMeasureHooks*> delayMeasureHooks;

void* AsPointer(int handle) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

/// Room for what a socket that reports destinations adds to each packet.
union ControlSpace {
    cmsghdr header;
    uint8_t bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};

/// The address of this host that the packet came to, if the system said; its port is the socket's.
SocketAddress DestinationOf(msghdr& message, uint16_t port) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo information;
            std::memcpy(&information, CMSG_DATA(header), sizeof information);
            // The local address, which for a broadcast is the one that a reply leaves from.
            return {ntohl(information.ipi_spec_dst.s_addr), port};
        }
    }
    return {};
}

}  // namespace

void SetDelayMeasureHooks(const DelayMeasureHooks* hooks) {
    delayMeasureHooks = hooks;
}

Status pj_ioqueue_sendto(QueuedSocket& key, const void* data, ssize_t& length, unsigned flags,
                         const SocketAddress& address, const SocketAddress& source) {
    if (!data || length < 0)
        return Status::InvalidArgument;
    const Status status =
        key.Send({static_cast<const uint8_t*>(data), static_cast<size_t>(length)}, flags, address, source);
    if (status != Status::Success && status != Status::Pending)
        length = -1;
    return status;
}

QueuedSocket::QueuedSocket(SocketQueue& queue, UdpSocket socket, size_t maxPacketSize, Handler handler)
    : queue_(queue),
      handle_(socket.Handle()),
      local_(socket.LocalAddress()),
      maxPacketSize_(std::min(maxPacketSize, kLargestPacket)),
      handler_(std::move(handler)),
      socket_(std::move(socket)) {}

void QueuedSocket::Close() {
    std::unique_lock lock(mutex_);
    if (closed_.exchange(true))
        return;
    queue_.Remove(handle_);
    receiverLeft_.wait(lock, [&] { return receiver_ == std::thread::id() || receiver_ == std::this_thread::get_id(); });
    socket_ = {};
    pending_.clear();
}

Status QueuedSocket::Send(std::span<const uint8_t> bytes, unsigned flags, const SocketAddress& destination,
                          const SocketAddress& source) {
    if (!(flags & PJ_IOQUEUE_ALWAYS_ASYNC)) {
        const Status status = SendAtOnce(bytes, destination, source);
        if (status != Status::WouldBlock)
            return status;
    }
    Log(kLogInfo, kTraceSender, "file: ..\\src\\pj\\ioqueue_winnt line: %d dwFlags = %d, socket = %p", __LINE__,
        static_cast<int>(flags & ~PJ_IOQUEUE_NO_PENDING_SEND), AsPointer(handle_));
    Log(kLogInfo, kTraceSender, "file: ..\\src\\pj\\ioqueue_winnt line: %d", __LINE__);
    return flags & PJ_IOQUEUE_NO_PENDING_SEND ? Status::WouldBlock : SendLater(bytes, destination, source);
}

Status QueuedSocket::SendAtOnce(std::span<const uint8_t> bytes, const SocketAddress& destination,
                                const SocketAddress& source) {
    const DelayMeasureHooks* hooks = delayMeasureHooks;
    void* record = hooks ? hooks->begin("pj_ioqueue_sendto", std::source_location::current()) : nullptr;
    const Status status = [&] {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return Status::Cancelled;
        // A packet must not overtake those that are waiting.
        return pending_.empty() ? socket_.SendTo(bytes, destination, source) : Status::WouldBlock;
    }();
    if (hooks)
        hooks->end(record, "executing WSASendTo() procedure", kSendWarningMs, kSendCriticalMs);

    if (status != Status::Success && status != Status::Cancelled) {
        Log(status == Status::AddressNotAvailable ? kLogInfo : kLogWarning, kTraceSender,
            "first send trial failed packet socket = %p, WSAGetLastError() = %d", AsPointer(handle_),
            ToNumber(status) - kFirstSystemStatus);
    }
    return status;
}

Status QueuedSocket::SendLater(std::span<const uint8_t> bytes, const SocketAddress& destination,
                               const SocketAddress& source) {
    const std::lock_guard lock(mutex_);
    if (closed_)
        return Status::Cancelled;
    if (pending_.size() >= kMaxPendingSends)
        return Status::NoBufferSpace;
    pending_.push_back({{bytes.begin(), bytes.end()}, destination, source});
    Rearm();
    return Status::Pending;
}

void QueuedSocket::SendPending() {
    const std::lock_guard lock(mutex_);
    for (; !pending_.empty(); pending_.pop_front()) {
        const PendingSend& next = pending_.front();
        if (socket_.SendTo(next.bytes, next.destination, next.source) == Status::WouldBlock)
            return;
    }
    Rearm();
}

void QueuedSocket::ReceiveWaiting() {
    if (!BeginReceiving())
        return;
    bool drained = false;
    try {
        drained = ReceiveBatch();
    } catch (...) {
        EndReceiving(false);
        throw;
    }
    EndReceiving(drained);
}

bool QueuedSocket::BeginReceiving() {
    const std::lock_guard lock(mutex_);
    missedEdge_ = receiver_ != std::thread::id();
    if (closed_ || missedEdge_)
        return false;
    receiver_ = std::this_thread::get_id();
    return true;
}

// One call both reads the usual single packet and shows, by a batch that is not full, that no more are waiting.
bool QueuedSocket::ReceiveBatch() {
    uint8_t space[kLargestPacket];
    sockaddr_in sources[kPacketsPerBatch];
    iovec buffers[kPacketsPerBatch];
    ControlSpace controls[kPacketsPerBatch];
    mmsghdr messages[kPacketsPerBatch]{};
    const size_t capacity = std::min(kPacketsPerBatch, sizeof space / maxPacketSize_);
    for (size_t i = 0; i < capacity; ++i) {
        buffers[i] = {space + i * maxPacketSize_, maxPacketSize_};
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_iov = &buffers[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = &controls[i];
        messages[i].msg_hdr.msg_controllen = sizeof controls[i];
    }

    const int count = recvmmsg(handle_, messages, capacity, 0, nullptr);
    if (count < 0) {
        const Status status = StatusFromErrno(errno);
        if (status != Status::WouldBlock)
            handler_({{}, {}, {}, status});
        return status == Status::WouldBlock;
    }
    for (int i = 0; i < count && !closed_; ++i) {
        if (!(messages[i].msg_hdr.msg_flags & MSG_TRUNC))
            handler_({{space + i * maxPacketSize_, messages[i].msg_len},
                      SocketAddress::FromNative(sources[i]),
                      DestinationOf(messages[i].msg_hdr, local_.port)});
    }
    return static_cast<size_t>(count) < capacity;
}

void QueuedSocket::EndReceiving(bool drained) {
    const std::lock_guard lock(mutex_);
    receiver_ = {};
    if (closed_)
        receiverLeft_.notify_all();
    else if (!drained || missedEdge_)
        Rearm();
}

void QueuedSocket::Rearm() {
    if (!closed_)
        queue_.Control(EPOLL_CTL_MOD, handle_, EPOLLIN | EPOLLET | (pending_.empty() ? 0U : uint32_t{EPOLLOUT}));
}

}  // namespace zelmo::stack
