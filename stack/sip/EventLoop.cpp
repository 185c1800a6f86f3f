#include "stack/sip/EventLoop.h"

#include <algorithm>

namespace zelmo::stack::sip {

void EventLoop::Post(Action event) {
    const auto lock = Lock();
    if (closed_)
        return;
    events_.push_back(std::move(event));
    WakeIfWaiting();
}

void EventLoop::DeliverEvents() {
    for (;;) {
        Action event;
        {
            const auto lock = Lock();
            if (events_.empty())
                return;
            event = std::move(events_.front());
            events_.pop_front();
        }
        event();
    }
}

Status EventLoop::Run(Duration timeout) {
    DeliverEvents();
    if (RunDueTimers())
        timeout = Duration::zero();
    const Status status = sockets_->Poll(BeginWaiting(timeout));
    EndWaiting();
    DeliverEvents();
    RunDueTimers();
    return status;
}

void EventLoop::SkipTime(Duration time) {
    const auto lock = Lock();
    skipped_ += time;
    WakeIfWaiting();
}

void EventLoop::Close() {
    std::map<TimerKey, Action> timers;
    std::deque<Action> events;
    const auto lock = Lock();
    closed_ = true;
    timers.swap(timers_);
    events.swap(events_);
    WakeIfWaiting();
}

bool EventLoop::IsClosed() const {
    const auto lock = Lock();
    return closed_;
}

size_t EventLoop::TimerCount() const {
    const auto lock = Lock();
    return timers_.size();
}

EventLoop::TimerKey EventLoop::Schedule(Duration delay, Action action) {
    const TimerKey key{Now() + delay, ++lastSerial_};
    if (!closed_)
        timers_.emplace(key, std::move(action));
    if (waitingUntil_ && key.first < *waitingUntil_)
        WakeIfWaiting();
    return key;
}

bool EventLoop::RunDueTimers() {
    auto lock = Lock();
    const TimePoint now = Now();
    bool ran = false;
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        timers_.extract(timers_.begin()).mapped()();
        ran = true;
        lock.unlock();
        DeliverEvents();
        lock.lock();
    }
    return ran;
}

Duration EventLoop::BeginWaiting(Duration timeout) {
    const auto lock = Lock();
    const TimePoint now = Now();
    if (!events_.empty())
        timeout = Duration::zero();
    if (!timers_.empty())
        timeout = std::min(timeout, std::chrono::ceil<Duration>(timers_.begin()->first.first - now));
    timeout = std::clamp<Duration>(timeout, Duration::zero(), std::chrono::hours(24));
    waitingUntil_ = now + timeout;
    return timeout;
}

void EventLoop::EndWaiting() {
    const auto lock = Lock();
    waitingUntil_.reset();
}

void EventLoop::WakeIfWaiting() {
    if (std::exchange(waitingUntil_, std::nullopt))
        sockets_->Wake();
}

void Timer::Start(Duration delay, EventLoop::Action action) {
    const auto lock = loop_.Lock();
    Stop();
    key_ = loop_.Schedule(delay, std::move(action));
}

void Timer::StartBackingOff(Duration longestPause, const EventLoop::Action& action, Duration pause) {
    Start(pause, [=, this] {
        StartBackingOff(longestPause, action, std::min(2 * pause, longestPause));
        action();
    });
}

void Timer::Stop() {
    const auto lock = loop_.Lock();
    // Taken out first, because what the action holds may own other timers.
    if (const auto key = std::exchange(key_, std::nullopt))
        loop_.timers_.extract(*key);
}

}  // namespace zelmo::stack::sip
