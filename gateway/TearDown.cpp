#include "gateway/TearDown.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"

namespace zelmo {
namespace {

struct Wording {
    const char* announcement;
    const char* method;
    const char* internalMethod;
};

constexpr Wording WordingOf(TearDown::Purpose purpose) {
    if (purpose == TearDown::Purpose::Destroy)
        return {"destroying MediaGateway...", "MediaGateway::Destroy", "MediaGateway::DestroyInternal"};
    return {"undoing MediaGateway::Create...", "MediaGateway::Create (undo)", "MediaGateway::CreateInternal (undo)"};
}

void Announce(const Wording& wording, TearDown::Stage stage) {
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
            Log(LogModule::General, LogLevel::Debug, nullptr, "%s %s", wording.announcement, activity);
    }
}

}  // namespace

bool TearDown::Run(Purpose purpose) {
    const Wording wording = WordingOf(purpose);
    bool complete = true;
    std::optional<Stage> current;
    while (!actions_.empty()) {
        const auto next = actions_.extract(actions_.begin());
        signalizationThread.Report();
        if (std::exchange(current, next.key()) != next.key())
            Announce(wording, next.key());
        complete &= PublicMethod(wording.method, wording.internalMethod, next.mapped()) == S_OK;
    }
    return complete;
}

}  // namespace zelmo
