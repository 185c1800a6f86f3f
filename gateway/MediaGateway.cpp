#include "gateway/MediaGateway.h"

#include <thread>

#include "common/Format.h"
#include "common/ObjectRegistry.h"
#include "gateway/SipTransportHooks.h"
#include "gateway/StartUp.h"
#include "media/engine/MediaStatus.h"
#include "media/terms/LocalAudioDevice.h"
#include "platform/Library.h"
#include "services/Log.h"
#include "services/RecorderQueue.h"
#include "services/Resources.h"
#include "stack/Log.h"
#include "stack/sip/Endpoint.h"

namespace zelmo {
namespace {

/// Held by Create and Destroy.
std::mutex lifecycleSection;

/// The error log of one callback object.
class CallbackLog final : public ILog {
public:
    explicit CallbackLog(IMediaGatewayCallback& mgc) : mgc_(mgc) {}
    void Write(std::string text, LogLevel level) override {
        WriteHostLog(mgc_, LogModule::General, level, nullptr, text);
    }
    LogLevel GetLevel() const override { return LogLevel::Verbose; }

private:
    IMediaGatewayCallback& mgc_;
};

/// Tear-down waits for every thread of the gateway, and they for the resources lock. The gateway calls its host only
/// from under a fault guard, so any guard beside the caller's own means that this is a callback.
bool CanWaitForThreads() {
    return platform::FaultGuard::Depth() <= 1 && HeldResourcesAccess() == LockRW::Access::None;
}

}  // namespace

HRESULT MediaGateway::Create(IMediaGatewayCallback* mgc, ISettings* settings, IRegisterAuthServer* server, void*) {
    return PublicMethod("MediaGateway::Create", [&] {
        RequireArgument(mgc, "mgc", "MediaGateway::Create");
        // This Create's own callback object hears of it, since it may not be, or no longer be, the running gateway's.
        WriteHostLog(*mgc, LogModule::InterfaceTrace, LogLevel::Debug, nullptr, ">> MediaGateway::Create()");
        CallbackLog log(*mgc);
        bool created = false;
        CatchAll(&log, "MediaGateway::Create", [&] {
            created = CatchException(&log, "MediaGateway::CreateInternal", [&] {
                try {
                    CreateInternal(mgc, settings, server);
                } catch (const std::exception& error) {
                    // A thread that cannot start, or memory: a failure of Create like any other, with its text.
                    Throw(error.what());
                }
            });
        });
        return created ? S_OK : E_FAIL;
    });
}

void MediaGateway::CreateInternal(IMediaGatewayCallback* mgc, ISettings* settings, IRegisterAuthServer* server) {
    RequireArgument(settings, "settings", "MediaGateway::Create");
    const auto refuseSecondStart = [&] {
        if (created_)
            Throw("MediaGateway is already created");
        if (Services().host.Get())
            Throw("canot create second instance of media gateway");
    };
    // Also before the wait: the caller may be a callback that a Destroy is waiting for.
    refuseSecondStart();
    const std::lock_guard lifecycle(lifecycleSection);
    refuseSecondStart();

    loop_.Restart();
    tearDown_ = StartUp({mgc, settings, server});
    Services().created = true;
    created_ = true;
    Log(LogModule::General, LogLevel::Info, nullptr, "MediaGateway is created");
    Trace(nullptr, "<< MediaGateway::Create()");
    signalizationThread.Report();
}

HRESULT MediaGateway::CreateWithLocalAudioDevice(IMediaGatewayCallback* mgc, ISettings* settings, void*,
                                                 ILocalAudioDevice** device) {
    const char* method = "MediaGateway::CreateWithLocalAudioDevice";
    return PublicMethod(method, [&] {
        RequireArgument(device, "device", method);
        *device = nullptr;
        const HRESULT result = Create(mgc, settings, nullptr, nullptr);
        // A gateway without its device is still of use, and the host can tell by the null.
        if (!FAILED(result))
            Factory("MediaGateway::CreateLocalAudioDevice", device,
                    [](const char*) { return LocalAudioDevice::Create(); });
        return result;
    });
}

HRESULT MediaGateway::Destroy(long* moduleHandle) {
    return PublicMethod("MediaGateway::Destroy", [&] {
        Trace(nullptr, ">> MediaGateway::Destroy()");
        RequireCreated();
        RequireArgument(moduleHandle, "moduleHandle", "MediaGateway::Destroy");
        if (!CanWaitForThreads())
            Throw("MediaGateway cannot be destroyed from a callback or under LockMedia");
        const bool complete = DestroyInternal();
        *moduleHandle = static_cast<long>(platform::ModuleHandle());
        return complete ? S_OK : E_FAIL;
    });
}

bool MediaGateway::DestroyInternal() {
    const std::lock_guard lifecycle(lifecycleSection);
    if (!created_.exchange(false))
        ThrowNotCreated();
    {
        // A HandleEvents on another thread finishes with everything in place; any later one is refused.
        Services().sipEndpoint.Require()->Wake();
        const std::lock_guard loop(loopSection_);
        Services().created = false;
    }
    // What only Destroy does; a failed Create undoes the rest alike.
    tearDown_.Add(TearDown::Stage::PoolDump, [endpoint = Services().sipEndpoint.Require()] { endpoint->Dump(true); });
    tearDown_.Add(TearDown::Stage::Stopped,
                  [] { Log(LogModule::General, LogLevel::Info, nullptr, "MediaGateway is destroyed"); });
    tearDown_.Add(TearDown::Stage::UnfreedResources, [] {
        const auto registry = Services().objectRegistry.Require();
        ErrorLog()->Write(registry->Count() > 0 ? "dumping unfreed resources..." : "no unfreed resources",
                          LogLevel::Debug);
        registry->Dump(*ErrorLog());
    });
    tearDown_.Add(TearDown::Stage::Farewell, [] { Trace(nullptr, "<< MediaGateway::Destroy()"); });
    return tearDown_.Run(TearDown::Purpose::Destroy);
}

void MediaGateway::Dispose() {
    const auto destroyAndDelete = [this] {
        if (created_)
            PublicMethod("MediaGateway::Destroy", [this] { DestroyInternal(); });
        delete this;
    };
    if (created_ && !CanWaitForThreads())
        std::thread(destroyAndDelete).detach();
    else
        destroyAndDelete();
}

void MediaGateway::RequireCreated() const {
    if (!created_)
        ThrowNotCreated();
    signalizationThread.Report();
}

HRESULT MediaGateway::HandleEvents(long timeoutMs, void*, void*) {
    // A callback may drop the host's last reference.
    const ComPtr<IMediaGateway> self(this);
    return PublicMethod("MediaGateway::HandleEvents", [&] {
        RequireCreated();
        // The signalization thread may be waiting, inside the loop, for this very callback to end.
        if (HeldResourcesAccess() == LockRW::Access::Read)
            Throw("events cannot be handled from a media callback");
        const std::lock_guard loop(loopSection_);
        RequireCreated();
        loop_.HandleEvents(timeoutMs);
    });
}

HRESULT MediaGateway::LockMedia(BSTR who) {
    return PublicMethod("MediaGateway::LockMedia", [&] {
        const std::string name = WideToAnsi(who);
        Trace(name.c_str(), ">> MediaGateway::LockMedia()");
        WaitToWriteResources(name.c_str());
        Trace(name.c_str(), "<< MediaGateway::LockMedia()");
    });
}

HRESULT MediaGateway::UnlockMedia(BSTR who) {
    return PublicMethod("MediaGateway::UnlockMedia", [&] {
        if (HeldResourcesAccess() != LockRW::Access::Write)
            Throw("media is not locked by this thread");
        UnlockResources(WideToAnsi(who).c_str());
    });
}

HRESULT MediaGateway::LoadProfile() {
    return PublicMethod("MediaGateway::LoadProfile", [&] {
        RequireCreated();
        const ScopedDelay delay(DelayLog(), "MediaGateway::LoadProfileInternal", nullptr, nullptr, 80, 120);
        Trace(nullptr, ">> MediaGateway::LoadProfile()");
        stack::SetLogLevel(Services().GetIntSetting(Setting::StackLogLevel, stack::kLogInfo));
        const int pending = Services().recorderQueue.Require()->Pending();
        Log(LogModule::General, pending > RecorderQueue::kCapacity / 4 ? LogLevel::Warning : LogLevel::Debug, nullptr,
            "recorder queue count = %i", pending);
    });
}

HRESULT MediaGateway::RegisterThread() {
    // Our stack keeps nothing for each thread.
    return S_OK;
}

HRESULT MediaGateway::SetSipTransportDisabled(VARIANT_BOOL disabled) {
    sipTransportDisabled = disabled != VARIANT_FALSE;
    return S_OK;
}

HRESULT MediaGateway::SetSipPacketLossProbability(double probability) {
    sipPacketLossProbability = probability;
    return S_OK;
}

HRESULT MediaGateway::GetStatusHtml(BSTR* html) {
    constexpr const char* kMethod = "MediaGateway::GetStatusHtml";
    return PublicMethod(kMethod, kMethod, [&] {
        RequireArgument(html, "html", kMethod);
        std::string page = "<p><h3>Media processor status</h3>";
        const ReadAccess access(kMethod);
        WriteMediaStatusHtml(page);
        *html = Bstr(page + "</p>").Detach();
    });
}

HRESULT MediaGateway::GetVersion(long* version) {
    constexpr long kVersion = 10;
    return PublicMethod("MediaGateway::GetVersion", [&] {
        RequireArgument(version, "version", "MediaGateway::GetVersion");
        *version = kVersion;
    });
}

}  // namespace zelmo
