#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/ILog.h"
#include "common/LinkedList.h"
#include "platform/Thread.h"

namespace zelmo {

/// A piece of work for a worker or for the signalization thread. Make it with MakeCom and hold it in a ComPtr.
class ProcessorTask {
public:
    /// The name is a literal, for the log.
    explicit ProcessorTask(const char* name) : name_(name) {}
    ProcessorTask(const ProcessorTask&) = delete;

    virtual void Process() {}

    const char* Name() const { return name_; }
    void AddRef() { ++refCount_; }
    void Release() {
        if (--refCount_ == 0)
            delete this;
    }

protected:
    virtual ~ProcessorTask() = default;

private:
    std::atomic<int> refCount_{1};
    const char* name_;
};

/// Worker threads for what must not hold up signalling or audio. Any thread may enqueue; tasks start in order.
class TaskProcessor {
public:
    /// Starts at least one worker. Failing tasks are reported to the log.
    TaskProcessor(int threadCount, ILog* log);
    ~TaskProcessor() { Stop(); }

    /// Raises "queue overflow" when too many tasks wait, and after Stop.
    void Enqueue(ComPtr<ProcessorTask> task);

    /// Waits for the running tasks, and releases the waiting ones without running them.
    void Stop();

private:
    static constexpr size_t kMaxQueue = 1000;

    /// Empty once the processor stops.
    ComPtr<ProcessorTask> WaitForTask();
    void RunWorker();

    ILog* log_;
    std::mutex section_;
    std::condition_variable changed_;
    bool stop_ = false;
    LinkedList<ComPtr<ProcessorTask>> queue_;
    std::vector<platform::Thread> workers_;
};

}  // namespace zelmo
