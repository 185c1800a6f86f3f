// The gateway's factories of RTP terms and UDP relays, and the loss simulation that applies to both.
#include "gateway/MediaGateway.h"
#include "media/rtp/RTPTerm.h"
#include "media/rtp/UdpProxy.h"
#include "services/Log.h"

namespace zelmo {
namespace {

/// Makes a term and initialises it. A failure with the code `shortage` is no error, but a warning and a result of its
/// own.
template <class Initialize>
HRESULT MakeRTPTerm(const char* method, BSTR name, ILocalRTPTerm** result, const Initialize& initialize,
                    std::optional<stack::Status> shortage = {}) {
    RequireArgument(result, "result", method);
    auto term = MakeCom<RTPTerm>(RequireText(name, "name", method));
    const ExceptionPtr failure = Attempt([&] { initialize(*term); });
    signalizationThread.Report();
    if (!failure) {
        *result = term.Detach();
        return S_OK;
    }

    const std::string prefix = std::string("cannot create local RTP term in ") + method + "Internal";
    if (static_cast<stack::Status>(failure->Code()) == shortage) {
        Log(LogModule::General, LogLevel::Warning, nullptr, "%s: %s", prefix.c_str(), failure->Message().c_str());
        return E_TOO_MANY_SOCKETS;
    }
    LogException(*failure, prefix);
    return E_FAIL;
}

}  // namespace

HRESULT MediaGateway::BeginCreateLocalRTPTermOnLocalSDPOffer(BSTR name, ISettings* settings,
                                                             IRFC2833EventHandler* handler, BSTR remoteAddress,
                                                             long onlyPayloadType, long firstPayloadType,
                                                             ILocalRTPTerm** term) {
    constexpr const char* kMethod = "MediaGateway::BeginCreateLocalRTPTermOnLocalSDPOffer";
    return PublicMethod(kMethod, [&] {
        RequireCreated();
        return MakeRTPTerm(kMethod, name, term, [&](RTPTerm& made) {
            made.InitForLocalOffer(settings, handler, RequireText(remoteAddress, "remoteAddress", kMethod),
                                   {onlyPayloadType, firstPayloadType});
        });
    });
}

HRESULT MediaGateway::CreateLocalRTPTermOnRemoteSDPOffer(BSTR name, ISettings* settings, IRFC2833EventHandler* handler,
                                                         ISessionDescription* offer, long directionMask, long ecTailMs,
                                                         long ecLatencyMs, long onlyPayloadType, long firstPayloadType,
                                                         ILocalRTPTerm** term) {
    constexpr const char* kMethod = "MediaGateway::CreateLocalRTPTermOnRemoteSDPOffer";
    return PublicMethod(kMethod, [&] {
        RequireCreated();
        const auto initialize = [&](RTPTerm& made) {
            made.InitOnRemoteOffer(settings, handler, offer, directionMask, {ecTailMs, ecLatencyMs},
                                   {onlyPayloadType, firstPayloadType});
        };
        return MakeRTPTerm(kMethod, name, term, initialize, stack::Status::TooMany);
    });
}

HRESULT MediaGateway::CreateLocalRTPTermForHeadset(BSTR name, ISettings* settings, BSTR remoteAddress, long remotePort,
                                                   long payloadType, void*, void*, ILocalRTPTerm** term) {
    constexpr const char* kMethod = "MediaGateway::CreateLocalRTPTermForHeadset";
    return PublicMethod(kMethod, [&] {
        RequireCreated();
        return MakeRTPTerm(kMethod, name, term, [&](RTPTerm& made) {
            made.InitForHeadset(settings, RequireText(remoteAddress, "remoteAddress", kMethod), remotePort,
                                payloadType);
        });
    });
}

HRESULT MediaGateway::CreateUdpProxy(BSTR name, IUdpProxy** proxy) {
    return Factory("MediaGateway::CreateUdpProxy", proxy,
                   [&](const char* method) { return MakeCom<UdpProxy>(RequireText(name, "name", method)); });
}

HRESULT MediaGateway::SetMediaPacketLossProbability(double probability) {
    if (const auto pool = MediaTransportPool::Running().Get())
        pool->SetLossProbability(probability);
    return S_OK;
}

}  // namespace zelmo
