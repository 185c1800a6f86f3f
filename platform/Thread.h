// Threads and their priorities. Priorities are nice values and best effort: the system may refuse to raise one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

namespace zelmo::platform {

enum class Priority { Normal = -5, AboveNormal = -10, TimeCritical = -15 };

/// The operating system's id of the calling thread. Cheap enough for the media tick.
uint32_t CurrentThreadId();

void SetThreadPriority(Priority priority);
int GetThreadPriority();
/// Lifts every thread of the process to at least Priority::Normal, which lies above that of other programs.
void RaiseProcessPriority();
int GetProcessPriority();

/// A named thread of normal priority that is joined, at the latest, when this object goes.
class Thread {
public:
    /// The name is a literal; the system shows its first 15 characters.
    Thread(const char* name, std::function<void()> body);
    Thread(Thread&&) = default;
    ~Thread() { Join(); }

    void Join();
    /// Leaves a thread that has not ended by the deadline to itself, so its body must own all that it uses.
    void JoinUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::future<void> ended_;
    std::thread thread_;
};

}  // namespace zelmo::platform
