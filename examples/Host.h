// Step 1: start the gateway, lend it a thread, and stop it again.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "interfaces/MediaGateway.h"

using namespace Zelmo_SIP;
using namespace std::chrono_literals;

/// Not 5060, which a softphone on this computer may have taken.
constexpr long kSipPort = 5070;

/// A failing method has told the log why. Never throw out of a callback, though: return the failure there.
inline void Check(HRESULT result, const std::string& what) {
    if (FAILED(result))
        throw std::runtime_error("cannot " + what);
}

/// There is no configuration file: the gateway asks for each setting by its number.
/// Implements<> supplies the reference counting of the objects that a host hands over; MakeCom makes one.
class Settings : public Implements<ISettings> {
public:
    HRESULT GetIntSettingsValue(Setting id, long defaultValue, long* value) override {
        *value = id == Setting::SipPort ? kSipPort : defaultValue;
        return S_OK;
    }

    HRESULT GetStringSettingsValue(Setting, BSTR*) override { return S_OK; }
};

/// Takes what concerns the gateway as a whole: its log, its SIP traces and new calls.
class GatewayEvents : public Implements<IMediaGatewayCallback> {
public:
    /// Gives the object that will look after a new call, or null to turn the call down.
    std::function<ComPtr<ISIPUAManager>(ISIPUserAgent* agent, const std::string& from)> onIncomingCall;

    HRESULT OnCreatedSession_UAS(ISIPUserAgent* agent, ISDPAgent*, BSTR from, BSTR, BSTR, IMessageHeaders*, BSTR,
                                 ISIPUAManager** manager, ISDPAgent** localSdpAgent, ISettings** settings,
                                 BSTR* name) override {
        ComPtr<ISIPUAManager> call = onIncomingCall ? onIncomingCall(agent, WideToAnsi(from)) : nullptr;
        if (!call)
            return agent->EndSession(486, nullptr, nullptr);
        // What is returned through an out argument belongs to the gateway.
        *localSdpAgent = call.As<ISDPAgent>().Detach();
        *manager = call.Detach();
        *settings = MakeCom<Settings>().Detach();
        *name = Bstr("incoming").Detach();
        return S_OK;
    }

    HRESULT WriteLog(LogModule, BSTR, BSTR text, LogLevel level) override {
        if (level == LogLevel::Error)
            std::fprintf(stderr, "gateway: %s\n", WideToAnsi(text).c_str());
        return S_OK;
    }

    // Print the text in these two to watch the SIP traffic.
    HRESULT OnReceivedSipMessage(BSTR /*text*/, BSTR, BSTR, long) override { return S_OK; }
    HRESULT OnTransmittedSipMessage(BSTR /*text*/, BSTR, BSTR, long) override { return S_OK; }

    HRESULT GetLogLevel(LogModule, LogLevel*) override { return S_OK; }
};

/// A running gateway.
class Host {
public:
    Host() {
        CreateMediaGateway(gateway.Put());
        Check(gateway->Create(events.Get(), settings.Get(), nullptr, nullptr), "start the gateway");
    }

    Host(const Host&) = delete;

    /// This also finishes the recordings.
    ~Host() {
        long moduleHandle = 0;
        gateway->Destroy(&moduleHandle);
    }

    /// Audio runs on the gateway's own threads, but SIP only inside HandleEvents, and its callbacks come from there.
    /// So a host never sleeps: it handles events while it waits. False when the time runs out first.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            Check(gateway->HandleEvents(10, nullptr, nullptr), "handle events");
        return condition();
    }

    const ComPtr<GatewayEvents> events = MakeCom<GatewayEvents>();
    const ComPtr<Settings> settings = MakeCom<Settings>();
    ComPtr<IMediaGateway> gateway;
};
