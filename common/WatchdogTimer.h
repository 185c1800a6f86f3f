#pragma once

#include <atomic>
#include <memory>
#include <source_location>

#include "common/ILog.h"
#include "platform/Thread.h"

namespace zelmo {

/// The last sign of life of an activity. Any thread may report, without a lock, whether a watchdog watches or not.
class alignas(64) GuardedObject {
public:
    void Report(std::source_location where = std::source_location::current()) {
        file_.store(where.file_name(), std::memory_order_relaxed);
        line_.store(static_cast<int>(where.line()), std::memory_order_relaxed);
        threadId_.store(platform::CurrentThreadId(), std::memory_order_relaxed);
        idleMs_.store(0, std::memory_order_relaxed);
    }

private:
    friend class WatchdogTimer;

    std::atomic<int> idleMs_{0};
    std::atomic<const char*> file_{""};
    std::atomic<int> line_{0};
    std::atomic<uint32_t> threadId_{0};
};

/// A thread that warns of activities that have stopped reporting, and ends the process when one stays silent, so that
/// a hung gateway is restarted from outside instead of lingering.
class WatchdogTimer {
public:
    explicit WatchdogTimer(ILog& log);
    ~WatchdogTimer();

    /// Starts the object afresh and watches it. It must outlive the watchdog, which spares reporters any race with it.
    void CreateGuardedObject(GuardedObject& object, const char* objectName, int warningTimeMs, int exceptionTimeMs);

private:
    /// Shared with the thread, which is left behind if it hangs in the log.
    class Supervisor;

    std::shared_ptr<Supervisor> supervisor_;
    platform::Thread thread_;
};

}  // namespace zelmo
