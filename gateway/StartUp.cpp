#include "gateway/StartUp.h"

#include <algorithm>

#include "common/ObjectRegistry.h"
#include "gateway/ReceiverThreads.h"
#include "gateway/SipStartup.h"
#include "gateway/StunQuery.h"
#include "media/engine/MediaProcessor.h"
#include "media/rtp/MediaTransportPool.h"
#include "media/rtp/StubCodec.h"
#include "platform/voice/VoiceThreads.h"
#include "services/Log.h"
#include "services/PublicMethod.h"
#include "services/RecorderQueue.h"
#include "services/Resources.h"
#include "services/SignalizationTasks.h"
#include "stack/Log.h"
#include "stack/rtp/MediaEndpoint.h"
#include "stack/sip/Endpoint.h"

namespace zelmo {
namespace {

using Stage = TearDown::Stage;

int ThreadCount(Setting setting) {
    return std::max(Services().GetIntSetting(setting, 4), 1);
}

/// Not undone.
void RaisePriorities(TearDown&) {
    platform::RaiseProcessPriority();
    platform::SetThreadPriority(platform::Priority::TimeCritical);
    // Linux has no priority boost, so it is as good as disabled.
    Log(LogModule::General, LogLevel::Debug, nullptr,
        "thread priority = %i, disable process priority boost = %i, process priority = %i",
        platform::GetThreadPriority(), 1, platform::GetProcessPriority());
}

void StartStack(TearDown& tearDown) {
    static constexpr stack::DelayMeasureHooks kSendTiming{BeginPjsipDelayMeasure, EndPjsipDelayMeasure};
    stack::SetLogWriter(WritePjLog);
    stack::SetDelayMeasureHooks(&kSendTiming);
    tearDown.Add(Stage::Stack, [] {
        stack::SetDelayMeasureHooks(nullptr);
        stack::SetLogWriter(nullptr);
    });
}

void StartWatchdog(TearDown& tearDown) {
    const auto watchdog = std::make_shared<WatchdogTimer>(*ErrorLog());
    tearDown.Add(Stage::Watchdog, [watchdog] { /* It ends with this, its last owner. */ });
    const auto guard = [&](GuardedObject& object, const char* name, Setting setting) {
        const int exceptionTimeMs = Services().GetIntSetting(setting, 30000);
        watchdog->CreateGuardedObject(object, name, std::min(exceptionTimeMs / 2, 5000), exceptionTimeMs);
    };
    guard(signalizationThread, "signalization thread", Setting::SignalizationWatchdogMs);
    guard(mediaThreads, "media threads", Setting::MediaWatchdogMs);
    guard(mediaReceiverThreads, "media receiver threads", Setting::ReceiverWatchdogMs);
}

void CreateSipEndpoint(TearDown& tearDown) {
    const auto endpoint = StartSipEndpoint(*Services().host.Require()->settings);
    RegisterSipModules(*endpoint);
    Services().sipEndpoint.Publish(endpoint);
    tearDown.Add(Stage::Endpoints, [] { Services().sipEndpoint.Withdraw()->Close(); });
}

void CreateMediaEndpoint(TearDown& tearDown) {
    std::unique_ptr<stack::MediaEndpoint> endpoint;
    CheckPjStatus("media endpoint initialization failed", stack::MediaEndpoint::Create(endpoint));
    Services().mediaEndpoint.Publish(std::move(endpoint));
    tearDown.Add(Stage::Endpoints, [] { Services().mediaEndpoint.Withdraw(); });
}

void RegisterCodec(TearDown& tearDown) {
    RegisterStubCodec(Services().mediaEndpoint.Require());
    tearDown.Add(Stage::Codec, UnregisterStubCodec);
}

void CreateTransportPool(TearDown& tearDown) {
    const auto pool = std::make_shared<MediaTransportPool>(Services().mediaEndpoint.Require());
    MediaTransportPool::Running().Publish(pool);
    Services().localInterfaceResolver.Publish(pool);
    tearDown.Add(Stage::TransportPool, [] {
        Services().localInterfaceResolver.Withdraw();
        MediaTransportPool::Running().Withdraw();
    });
}

void CreateObjectRegistry(TearDown& tearDown) {
    Services().objectRegistry.Publish(std::make_shared<ObjectRegistry>());
    tearDown.Add(Stage::Registry, [] { Services().objectRegistry.Withdraw(); });
}

void StartMediaProcessor(TearDown& tearDown) {
    CreateMediaProcessor(ThreadCount(Setting::MediaThreads));
    tearDown.Add(Stage::MediaProcessor, [] { DestroyMediaProcessor(); });
}

void StartReceiverThreads(TearDown& tearDown) {
    const auto threads =
        std::make_shared<ReceiverThreads>(ThreadCount(Setting::ReceiverThreads), Services().mediaEndpoint.Require());
    tearDown.Add(Stage::ReceiverThreads, [threads] { threads->Stop(); });
}

void LearnPublicAddress(TearDown& tearDown) {
    if (const auto address = QueryStunServer())
        Services().publicAddress.Publish(std::make_shared<std::string>(*address));
    tearDown.Add(Stage::Stack, [] { Services().publicAddress.Withdraw(); });
}

void StartTaskProcessor(TearDown& tearDown) {
    Services().taskProcessor.Publish(std::make_shared<TaskProcessor>(ThreadCount(Setting::WorkerThreads), ErrorLog()));
    OpenTaskList();
    tearDown.Add(Stage::ThreadPool, [] {
        Services().taskProcessor.Withdraw()->Stop();
        CloseTaskList();
    });
}

/// After the task processor, whose workers start the voices and so must stop first.
void CreateVoiceThreads(TearDown& tearDown) {
    Services().voiceThreads.Publish(std::make_shared<platform::VoiceThreads>());
    tearDown.Add(Stage::ThreadPool, [] { Services().voiceThreads.Withdraw(); });
}

void StartRecorderQueue(TearDown& tearDown) {
    Services().recorderQueue.Publish(std::make_shared<RecorderQueue>());
    tearDown.Add(Stage::RecorderQueue, [] { Services().recorderQueue.Withdraw()->Stop(); });
}

// clang-format off
constexpr void (*kSteps[])(TearDown&) = {
    RaisePriorities,
    StartStack,
    StartWatchdog,
    CreateSipEndpoint,
    CreateMediaEndpoint,
    RegisterCodec,
    CreateTransportPool,
    CreateObjectRegistry,
    StartMediaProcessor,
    StartReceiverThreads,
    LearnPublicAddress,
    StartTaskProcessor,
    CreateVoiceThreads,
    StartRecorderQueue,
};
// clang-format on

}  // namespace

TearDown StartUp(HostObjects host) {
    TearDown tearDown;
    try {
        tearDown.Add(Stage::Host, [] { Services().host.Withdraw(); });
        Services().host.Publish(std::make_shared<HostObjects>(std::move(host)));
        for (const auto step : kSteps) {
            signalizationThread.Report();
            step(tearDown);
        }
    } catch (...) {
        tearDown.Run(TearDown::Purpose::FailedCreate);
        throw;
    }
    return tearDown;
}

}  // namespace zelmo
