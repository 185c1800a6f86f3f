#include "common/TaskProcessor.h"

#include <algorithm>

#include "common/Guard.h"

namespace zelmo {

TaskProcessor::TaskProcessor(int threadCount, ILog* log) : log_(log) {
    try {
        for (int i = 0; i < std::max(threadCount, 1); ++i)
            workers_.emplace_back("threadPool", [this] { RunWorker(); });
    } catch (...) {
        Stop();
        throw;
    }
}

void TaskProcessor::Enqueue(ComPtr<ProcessorTask> task) {
    const std::lock_guard lock(section_);
    if (stop_ || queue_.GetCount() > kMaxQueue)
        Throw("queue overflow");
    queue_.Append(std::move(task));
    changed_.notify_one();
}

void TaskProcessor::Stop() {
    {
        const std::lock_guard lock(section_);
        stop_ = true;
        changed_.notify_all();
    }
    workers_.clear();
    queue_.Clear();
}

ComPtr<ProcessorTask> TaskProcessor::WaitForTask() {
    std::unique_lock lock(section_);
    changed_.wait(lock, [&] { return stop_ || queue_.GetCount() > 0; });
    return stop_ ? nullptr : queue_.Unlink(queue_.First());
}

void TaskProcessor::RunWorker() {
    while (ComPtr<ProcessorTask> task = WaitForTask()) {
        const std::string function = std::string(task->Name()) + "::Process";
        CatchAll(log_, function, [&] { CatchException(log_, function, [&] { task->Process(); }); });
        // Releasing may run the host's code too.
        CatchAll(log_, function, [&] { task.Reset(); });
    }
}

}  // namespace zelmo
