#include "platform/Thread.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zelmo::platform {

uint32_t CurrentThreadId() {
    thread_local uint32_t id = 0;
    if (id == 0)
        id = gettid();
    return id;
}

// On Linux a nice value belongs to a thread, and PRIO_PROCESS takes a thread id.
void SetThreadPriority(Priority priority) {
    setpriority(PRIO_PROCESS, CurrentThreadId(), static_cast<int>(priority));
}

int GetThreadPriority() {
    return getpriority(PRIO_PROCESS, CurrentThreadId());
}

void RaiseProcessPriority() {
    constexpr int kNice = static_cast<int>(Priority::Normal);
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        const id_t thread = std::atoi(task.path().filename().c_str());
        if (getpriority(PRIO_PROCESS, thread) > kNice)
            setpriority(PRIO_PROCESS, thread, kNice);
    }
}

int GetProcessPriority() {
    return getpriority(PRIO_PROCESS, getpid());
}

Thread::Thread(const char* name, std::function<void()> body) {
    std::promise<void> end;
    ended_ = end.get_future();
    thread_ = std::thread([name, body = std::move(body), end = std::move(end)]() mutable {
        prctl(PR_SET_NAME, name);
        SetThreadPriority(Priority::Normal);
        body();
        end.set_value();
    });
}

void Thread::Join() {
    if (thread_.joinable())
        thread_.join();
}

void Thread::JoinUntil(std::chrono::steady_clock::time_point deadline) {
    if (thread_.joinable() && ended_.wait_until(deadline) == std::future_status::timeout)
        thread_.detach();
    Join();
}

}  // namespace zelmo::platform
