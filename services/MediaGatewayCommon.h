#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "common/Host.h"
#include "common/WatchdogTimer.h"
#include "services/Published.h"

namespace zelmo {

class ObjectRegistry;
class RecorderQueue;
class TaskProcessor;

namespace platform {
class VoiceThreads;
}

namespace stack {
class MediaEndpoint;
namespace sip {
class Endpoint;
}
}  // namespace stack

/// Knows which of the computer's addresses faces a remote party. Any thread may ask.
struct ILocalInterfaceResolver {
    /// Both addresses are dotted decimal.
    virtual std::string GetLocalAddress(const std::string& remoteAddress) = 0;

protected:
    ~ILocalInterfaceResolver() = default;
};

/// What the host gave to Create.
struct HostObjects {
    ComPtr<IMediaGatewayCallback> mgc;
    ComPtr<ISettings> settings;
    ComPtr<IRegisterAuthServer> registerAuthServer;  ///< may be null
};

/// The running gateway as its components see it, from any thread. Start-up fills it and tear-down empties it.
class MediaGatewayCommon {
public:
    /// The host's value, or the default when it has none.
    int GetIntSetting(Setting id, int defaultValue) const;
    /// The same, and nothing when the default is null too. Raises when the host's read fails.
    std::optional<std::string> GetStringSetting(Setting id, const char* defaultValue) const;

    HRESULT TraceReceivedSipMessage(BSTR text, BSTR info, BSTR address, long port) const;
    HRESULT TraceTransmittedSipMessage(BSTR text, BSTR info, BSTR address, long port) const;

    /// Raises "MediaGateway is not created" unless start-up has finished and tear-down has not begun.
    void RequireCreated() const;

    std::atomic<bool> created{false};
    std::atomic<int> sipPort{0};
    std::atomic<int> callsProcessed{0};

    Published<const HostObjects> host;
    Published<stack::sip::Endpoint> sipEndpoint;
    Published<stack::MediaEndpoint> mediaEndpoint;
    Published<ILocalInterfaceResolver> localInterfaceResolver;
    /// The address that the STUN server saw.
    Published<const std::string> publicAddress;
    Published<ObjectRegistry> objectRegistry;
    Published<TaskProcessor> taskProcessor;
    Published<platform::VoiceThreads> voiceThreads;
    Published<RecorderQueue> recorderQueue;
};

/// The one instance. It is never destroyed: a host may exit while the gateway's threads run.
MediaGatewayCommon& Services();

/// An integer setting of a call's or a term's own settings object.
int ReadIntSetting(ISettings& settings, Setting id, int defaultValue);

/// Where each kind of thread reports its progress to the watchdog. A host's call counts as signalization.
inline GuardedObject signalizationThread;
inline GuardedObject mediaThreads;
inline GuardedObject mediaReceiverThreads;

}  // namespace zelmo
