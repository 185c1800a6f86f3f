#include "gateway/SignalizationLoop.h"

#include <algorithm>

#include "common/ObjectRegistry.h"
#include "media/engine/MediaStatus.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"
#include "services/SignalizationTasks.h"
#include "stack/sip/Endpoint.h"

namespace zelmo {
namespace {

constexpr uint32_t kReportIntervalMs = 10'000;
constexpr const char* kLoopFunction = "MediaGateway::HandleEventsInternal";

void ReportStack(const stack::sip::Endpoint& endpoint) {
    const ScopedDelay delay(DelayLog(), kLoopFunction, nullptr, "calling pj_pool_factory_dump()", 10, 20);
    endpoint.Dump(GetHostLogLevel(LogModule::General) == LogLevel::Verbose);
}

void ReportMedia() {
    const ScopedDelay delay(DelayLog(), kLoopFunction, nullptr, "calling WriteMediaStatisticsToLog()", 20, 50);
    // Under LockMedia the thread has all the access that it needs.
    std::optional<ReadAccess> access;
    if (HeldResourcesAccess() != LockRW::Access::Write)
        access.emplace(kLoopFunction, std::source_location::current());
    WriteMediaStatisticsToLog();
}

void ReportLiveObjects(ObjectRegistry& registry) {
    const size_t count = registry.Count();
    if (count == 0) {
        Log(LogModule::Status, LogLevel::Debug, nullptr, "no unfreed resources");
    } else if (GetHostLogLevel(LogModule::Status) == LogLevel::Verbose) {
        const ScopedDelay delay(DelayLog(), kLoopFunction, nullptr, "dumping unfreed resources", 10, 30);
        registry.Dump(*DumpLog());
    } else {
        Log(LogModule::Status, LogLevel::Debug, nullptr, "unfreed resources count = %zu", count);
    }
}

}  // namespace

void SignalizationLoop::HandleEvents(long timeoutMs, uint32_t tick) {
    const auto endpoint = Services().sipEndpoint.Require();
    if (tick - lastReportTick_ > kReportIntervalMs) {
        lastReportTick_ = tick;
        Log(LogModule::Status, LogLevel::Debug, nullptr, "signalization thread is alive  %i calls processed",
            Services().callsProcessed.load());
        ReportStack(*endpoint);
        ReportMedia();
        ReportLiveObjects(*Services().objectRegistry.Require());
    }

    signalizationThread.Report();
    DequeueTasks();

    signalizationThread.Report();
    const std::chrono::milliseconds timeout(std::clamp<long>(timeoutMs, 0, INT32_MAX));
    CheckPjStatus("cannot handle endpoint events", endpoint->HandleEvents(timeout));
    signalizationThread.Report();
}

}  // namespace zelmo
