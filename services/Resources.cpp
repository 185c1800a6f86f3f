#include "services/Resources.h"

#include <optional>

#include "common/Guard.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/RecorderQueue.h"

namespace zelmo {
namespace {

constexpr double kWriteWarningMs = 20;
constexpr double kWriteCriticalMs = 70;

struct Resources {
    LockRW lock;
    /// The latest write access; only the lock's owner touches these.
    std::string writer;
    std::optional<DelayMeasure> exclusiveAccess;
};

Resources& TheResources() {
    static auto* const resources = new Resources;
    return *resources;
}

void LogStep(const char* text) {
    Log(LogModule::General, LogLevel::Debug, nullptr, "%s", text);
}

void LogAccess(const char* step, const char* who, std::source_location where) {
    Log(LogModule::General, LogLevel::Debug, nullptr, "%s %s (@%s:%i)", step, who, where.file_name(),
        static_cast<int>(where.line()));
}

}  // namespace

void WaitToWriteResources(const char* who, std::source_location where) {
    Resources& resources = TheResources();
    signalizationThread.Report(where);
    LogAccess(">> WaitToWriteResources()", who, where);
    std::string writer = who;
    const DelayMeasure wait(ErrorLog(), who, where);
    LogStep(">> WaitToWriteResources() ===01");
    resources.lock.WaitToWrite();
    LogStep(">> WaitToWriteResources() ===02");
    CheckDelay(nullptr, "locking resources to write", kWriteWarningMs, kWriteCriticalMs, wait);
    LogStep(">> WaitToWriteResources() ===03");
    resources.writer = std::move(writer);
    LogStep(">> WaitToWriteResources() ===04");
    resources.exclusiveAccess.emplace(ErrorLog(), resources.writer.c_str(), where);
    LogStep("<< WaitToWriteResources()");
}

void WaitToReadResources(const char* who, std::source_location where) {
    const DelayMeasure wait(ErrorLog(), who, where);
    TheResources().lock.WaitToRead();
    CheckCriticalDelay(wait, nullptr);
}

void UnlockResources(const char* who, std::source_location where) {
    Resources& resources = TheResources();
    if (resources.lock.Held() != LockRW::Access::Write) {
        resources.lock.Done();
        return;
    }
    // Copied first: once the lock is free, the next writer restarts the record.
    const std::string writer = resources.writer;
    DelayMeasure access = *resources.exclusiveAccess;
    access.functionName = writer.c_str();
    resources.lock.Done();
    CheckDelay(nullptr, "executing operation with exclusive access to resources", kWriteWarningMs, kWriteCriticalMs,
               access);
    LogAccess("<< UnlockResources()", who, where);
    signalizationThread.Report(where);
}

LockRW::Access HeldResourcesAccess() {
    return TheResources().lock.Held();
}

double CheckCriticalDelay(const DelayMeasure& record, const char* objectName) {
    constexpr double kNoticeableMs = 15;
    constexpr double kWarningMs = 80;
    constexpr double kCriticalMs = 120;
    const double elapsedMs = CheckDelay(nullptr, nullptr, kWarningMs, kCriticalMs, record);
    if (elapsedMs <= kNoticeableMs)
        return elapsedMs;
    if (const auto queue = Services().recorderQueue.Get()) {
        queue->EnqueueWriteDelayToLog(elapsedMs > kWarningMs ? LogLevel::Warning : LogLevel::Debug, objectName,
                                      record.functionName, record.where, elapsedMs);
    }
    return elapsedMs;
}

void* BeginPjsipDelayMeasure(const char* functionName, std::source_location where) {
    thread_local std::optional<DelayMeasure> record;
    return &record.emplace(ErrorLog(), functionName, where);
}

void EndPjsipDelayMeasure(void* record, const char* actionName, double warningMs, double criticalMs) {
    CheckDelay("PJSIP", actionName, warningMs, criticalMs, *static_cast<DelayMeasure*>(record));
}

}  // namespace zelmo
