#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "stack/SocketQueue.h"

namespace zelmo::stack::sip {

using Duration = std::chrono::milliseconds;

// RFC 3261 section 17.1.1.1.
constexpr Duration kT1{500};
constexpr Duration kT2{4000};
constexpr Duration kT4{5000};
constexpr Duration kTransactionTimeout = 64 * kT1;

/// The SIP lock, the timers and the queue of events of one endpoint.
///
/// One re-entrant lock guards all SIP state. Everything that the stack calls back (timers, response handlers, the
/// hooks for outgoing messages) runs under it, and so must neither call the host, nor release one of its objects, nor
/// wait for another lock; writing to the log is allowed. Whatever is meant for the host is posted instead: events run
/// in order on the thread that handles events, with no lock held.
class EventLoop {
public:
    using Action = std::function<void()>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using ScopedLock = std::unique_lock<std::recursive_mutex>;

    explicit EventLoop(std::unique_ptr<SocketQueue> sockets) : sockets_(std::move(sockets)) {}

    [[nodiscard]] ScopedLock Lock() const { return ScopedLock(mutex_); }
    SocketQueue& Sockets() { return *sockets_; }

    /// Queues an event, which is also destroyed with no lock held. A closed loop drops it.
    void Post(Action event);
    /// Runs the queued events. The caller does not hold the lock.
    void DeliverEvents();

    /// Runs what is due; waits for packets, at most that long, when nothing was.
    Status Run(Duration timeout);
    /// Notes that Run has woken up, so that nothing needs to wake it again.
    void EndWaiting();
    /// The timers' clock. The caller holds the lock.
    TimePoint Now() const { return std::chrono::steady_clock::now() + skipped_; }
    /// Moves the timers' clock forward, for a test that will not wait.
    void SkipTime(Duration time);

    /// Drops all timers and events, and accepts no more. The caller does not hold the lock.
    void Close();
    bool IsClosed() const;

    size_t TimerCount() const;

private:
    friend class Timer;

    /// The serial number keeps timers with one deadline apart, and in order.
    using TimerKey = std::pair<TimePoint, uint64_t>;

    TimerKey Schedule(Duration delay, Action action);
    bool RunDueTimers();
    Duration BeginWaiting(Duration timeout);
    void WakeIfWaiting();

    const std::unique_ptr<SocketQueue> sockets_;
    mutable std::recursive_mutex mutex_;
    std::map<TimerKey, Action> timers_;
    uint64_t lastSerial_ = 0;
    Duration skipped_{0};
    std::deque<Action> events_;
    std::optional<TimePoint> waitingUntil_;
    bool closed_ = false;
};

/// A timer whose action runs under the SIP lock. Any thread may use it; the loop must outlive it.
class Timer {
public:
    explicit Timer(EventLoop& loop) : loop_(loop) {}
    Timer(const Timer&) = delete;
    ~Timer() { Stop(); }

    /// Replaces what was scheduled. The action may destroy the timer.
    void Start(Duration delay, EventLoop::Action action);
    /// Runs the action after T1 and then again and again, each pause twice the last but at most the given one.
    void StartBackingOff(Duration longestPause, const EventLoop::Action& action, Duration pause = kT1);
    void Stop();

private:
    EventLoop& loop_;
    std::optional<EventLoop::TimerKey> key_;
};

}  // namespace zelmo::stack::sip
