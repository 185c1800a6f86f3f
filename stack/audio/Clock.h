#pragma once

#include <chrono>
#include <thread>

namespace zelmo::stack {

/// Paces one thread. Its deadlines are absolute, so it does not drift: a late tick is made up for by the next ones.
class Clock {
public:
    explicit Clock(std::chrono::milliseconds interval) : interval_(interval), deadline_(Now()) {}

    void WaitForTick() {
        deadline_ += interval_;
        const auto now = Now();
        if (now - deadline_ > kLongestCatchUp)
            deadline_ = now;
        std::this_thread::sleep_for(deadline_ - now);
    }

private:
    /// After a longer stall, a burst of ticks would only overrun the peers' jitter buffers.
    static constexpr std::chrono::milliseconds kLongestCatchUp{500};

    static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace zelmo::stack
