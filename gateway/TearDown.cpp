#include "gateway/TearDown.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"

namespace zelmo {
namespace {

void Announce(TearDown::Stage stage) {
    using enum TearDown::Stage;
    constexpr std::pair<TearDown::Stage, const char*> kActivities[] = {
        {ReceiverThreads, "stoping receiver threads"},
        {MediaProcessor, "deleting mediaprocessor"},
        {Endpoints, "destroying endpoint"},
        {TransportPool, "deleting transport pool"},
        {Codec, "deinitializing codec"},
        {PoolDump, "dumping pools"},
        {ThreadPool, "destroying thread pool"},
        {RecorderQueue, "destroying recorder queue"},
    };
    for (const auto& [announced, activity] : kActivities) {
        if (announced == stage)
            Log(LogModule::General, LogLevel::Debug, nullptr, "destroying MediaGateway... %s", activity);
    }
}

}  // namespace

bool TearDown::Run() {
    bool complete = true;
    std::optional<Stage> current;
    while (!actions_.empty()) {
        const auto next = actions_.extract(actions_.begin());
        signalizationThread.Report();
        if (std::exchange(current, next.key()) != next.key())
            Announce(next.key());
        complete &= PublicMethod("MediaGateway::Destroy", next.mapped()) == S_OK;
    }
    return complete;
}

}  // namespace zelmo
