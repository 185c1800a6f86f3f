#pragma once

#include <chrono>
#include <thread>

namespace zelmo::test {

using namespace std::chrono_literals;

/// Waits until the condition holds; false when it still does not after the limit, which only a failing test reaches.
template <class Condition>
[[nodiscard]] bool WaitUntil(Condition&& condition, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace zelmo::test
