#include "common/WatchdogTimer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "common/Format.h"
#include "common/Guard.h"
#include "common/PointerList.h"
#include "platform/System.h"

namespace zelmo {

using namespace std::chrono_literals;

class WatchdogTimer::Supervisor {
public:
    struct Watch {
        GuardedObject& object;
        std::string name;
        int warningTimeMs;
        int exceptionTimeMs;
    };

    explicit Supervisor(ILog& log) : log_(log) {}

    void Add(Watch watch) {
        std::string line = FormatString("(WatchdogTimer) created guarded object '%s' (exceptionTime = %ims)",
                                        watch.name, watch.exceptionTimeMs);
        const std::lock_guard lock(watchesSection_);
        watches_.Add(std::make_unique<Watch>(std::move(watch)));
        log_.Write(std::move(line), LogLevel::Debug);
    }

    void Run() {
        WriteLine(LogLevel::Debug, "(WatchdogTimer) thread started");
        uint32_t previousTick = platform::GetTickCount();
        do {
            const uint32_t tick = platform::GetTickCount();
            CheckGuardedObjects(static_cast<int>(tick - std::exchange(previousTick, tick)));
        } while (!WaitForStop(100ms));
        WriteLine(LogLevel::Debug, "(WatchdogTimer) thread stopped");
    }

    void Stop() {
        const std::lock_guard lock(stopSection_);
        stop_ = true;
        stopped_.notify_one();
    }

private:
    bool WaitForStop(std::chrono::milliseconds limit) {
        std::unique_lock lock(stopSection_);
        return stopped_.wait_for(lock, limit, [&] { return stop_; });
    }

    void Contain(const char* function, Action body) {
        if (!CatchAll(&log_, function, body))
            std::this_thread::sleep_for(50ms);
    }

    void CheckGuardedObjects(int elapsedMs) {
        const std::lock_guard lock(watchesSection_);
        for (const auto& watch : watches_)
            Contain("WatchdogTimer::CheckGuardedObjects", [&] { Check(*watch, elapsedMs); });
    }

    void Check(const Watch& watch, int elapsedMs) {
        const int idleMs = watch.object.idleMs_.fetch_add(elapsedMs);
        if (idleMs > watch.warningTimeMs)
            OnWarning(LogLevel::Warning, watch);
        if (idleMs > watch.exceptionTimeMs) {
            OnWarning(LogLevel::Error, watch);
            WriteLine(LogLevel::Error, "(WatchdogTimer) calling TerminateProcess()...");
            platform::TerminateProcess(-1);
        }
    }

    void OnWarning(LogLevel level, const Watch& locked) {
        Contain("WatchdogTimer::OnWarning", [&] {
            WriteLine(level, "(WatchdogTimer) guarded object '%s' is locked", locked.name.c_str());
            for (const auto& watch : watches_) {
                const GuardedObject& object = watch->object;
                WriteLine(level,
                          "(WatchdogTimer) last report of '%s' was in thread[%i] file '%s' line: %i; idle time = %ims",
                          watch->name.c_str(), static_cast<int>(object.threadId_), object.file_.load(),
                          object.line_.load(), object.idleMs_.load());
            }
        });
    }

    /// Formats on the stack: the heap may be what is in trouble.
    __attribute__((format(printf, 3, 4))) void WriteLine(LogLevel level, const char* format, ...) {
        char line[256];
        va_list arguments;
        va_start(arguments, format);
        const size_t length = std::max(std::vsnprintf(line, sizeof line, format, arguments), 0);
        va_end(arguments);
        log_.WriteCopy(line, std::min(length, sizeof line - 1), level);
    }

    ILog& log_;
    std::mutex watchesSection_;
    OwningPointerList<Watch> watches_;
    std::mutex stopSection_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

WatchdogTimer::WatchdogTimer(ILog& log)
    : supervisor_(std::make_shared<Supervisor>(log)),
      thread_("watchdog", [supervisor = supervisor_] { supervisor->Run(); }) {}

WatchdogTimer::~WatchdogTimer() {
    supervisor_->Stop();
    thread_.JoinUntil(std::chrono::steady_clock::now() + 10s);
}

void WatchdogTimer::CreateGuardedObject(GuardedObject& object, const char* objectName, int warningTimeMs,
                                        int exceptionTimeMs) {
    Assert(exceptionTimeMs > 0, "exceptionTime > 0");
    Assert(warningTimeMs > 0, "warningTime > 0");
    Assert(objectName, "objectName != 0");
    object.idleMs_ = 0;
    object.file_ = "";
    object.line_ = 0;
    object.threadId_ = 0;
    supervisor_->Add({object, objectName, warningTimeMs, exceptionTimeMs});
}

}  // namespace zelmo
