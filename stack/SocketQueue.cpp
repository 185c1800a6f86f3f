#include "stack/SocketQueue.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>

namespace zelmo::stack {

Status SocketQueue::Create(std::unique_ptr<SocketQueue>& queue) {
    std::unique_ptr<SocketQueue> created(new SocketQueue);
    const Status status = created->Open();
    if (status == Status::Success)
        queue = std::move(created);
    return status;
}

Status SocketQueue::Open() {
    epoll_ = Descriptor(epoll_create1(EPOLL_CLOEXEC));
    wake_ = Descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    stop_ = Descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!epoll_ || !wake_ || !stop_)
        return StatusFromErrno(errno);

    // An edge reaches one poller once; a level reaches every poller for as long as it lasts.
    const Status status = Control(EPOLL_CTL_ADD, wake_.Get(), EPOLLIN | EPOLLET);
    return status == Status::Success ? Control(EPOLL_CTL_ADD, stop_.Get(), EPOLLIN) : status;
}

SocketQueue::~SocketQueue() {
    std::unique_lock lock(mutex_);
    const auto remaining = sockets_;
    lock.unlock();
    for (const auto& [handle, socket] : remaining)
        socket->Close();
}

Status SocketQueue::Add(UdpSocket socket, size_t maxPacketSize, QueuedSocket::Handler handler,
                        std::shared_ptr<QueuedSocket>& added) {
    const int handle = socket.Handle();
    auto queued = std::make_shared<QueuedSocket>(*this, std::move(socket), maxPacketSize, std::move(handler));
    const std::lock_guard lock(mutex_);
    const Status status = Control(EPOLL_CTL_ADD, handle, EPOLLIN | EPOLLET);
    if (status == Status::Success)
        added = sockets_[handle] = std::move(queued);
    return status;
}

Status SocketQueue::Poll(std::chrono::milliseconds timeout) {
    Ready ready;
    const Status status = Wait(timeout, ready);
    Serve(ready);
    return status;
}

Status SocketQueue::Wait(std::chrono::milliseconds timeout, Ready& ready) {
    const int count = epoll_wait(epoll_.Get(), ready.events.data(), ready.events.size(),
                                 std::clamp<long>(timeout.count(), 0, INT_MAX));
    ready.count = std::max(count, 0);
    return count >= 0 || errno == EINTR ? Status::Success : StatusFromErrno(errno);
}

void SocketQueue::Serve(const Ready& ready) {
    // An edge is reported only once, so every socket is served even after a handler has thrown.
    std::exception_ptr failure;
    for (const epoll_event& event : std::span(ready.events).first(ready.count)) {
        const auto socket = Find(event.data.fd);
        if (!socket)
            continue;
        try {
            if (event.events & EPOLLOUT)
                socket->SendPending();
            if (event.events & (EPOLLIN | EPOLLERR))
                socket->ReceiveWaiting();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SocketQueue::Wake() {
    eventfd_write(wake_.Get(), 1);
}

void SocketQueue::StopWaiting() {
    hasStoppedWaiting_ = true;
    eventfd_write(stop_.Get(), 1);
}

Status SocketQueue::Control(int operation, int handle, uint32_t events) {
    epoll_event event{events, {.fd = handle}};
    return epoll_ctl(epoll_.Get(), operation, handle, &event) == 0 ? Status::Success : StatusFromErrno(errno);
}

std::shared_ptr<QueuedSocket> SocketQueue::Find(int handle) {
    const std::lock_guard lock(mutex_);
    const auto found = sockets_.find(handle);
    return found == sockets_.end() ? nullptr : found->second;
}

void SocketQueue::Remove(int handle) {
    const std::lock_guard lock(mutex_);
    Control(EPOLL_CTL_DEL, handle, 0);
    sockets_.erase(handle);
}

}  // namespace zelmo::stack
