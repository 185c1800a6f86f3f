#pragma once

#include <atomic>
#include <mutex>

#include "gateway/SignalizationLoop.h"
#include "gateway/TearDown.h"
#include "services/ComObject.h"

namespace zelmo {

/// The object that a host drives, from any thread. There can be several, but only one is created at a time; what it
/// runs is published in Services().
class MediaGateway final : public ComObject<IMediaGateway> {
public:
    MediaGateway() : ComObject("MediaGateway") {}

    HRESULT Create(IMediaGatewayCallback* mgc, ISettings* settings, IRegisterAuthServer* server, void*) override;
    HRESULT CreateWithLocalAudioDevice(IMediaGatewayCallback* mgc, ISettings* settings, void*,
                                       ILocalAudioDevice** device) override;
    HRESULT Destroy(long* moduleHandle) override;
    HRESULT HandleEvents(long timeoutMs, void*, void*) override;
    HRESULT LockMedia(BSTR who) override;
    HRESULT UnlockMedia(BSTR who) override;
    HRESULT LoadProfile() override;
    HRESULT RegisterThread() override;

    HRESULT CreateInviteSessionUAC(BSTR name, ISIPUAManager* manager, ISettings* settings, ISDPAgent* localSdpAgent,
                                   ISessionDescription* offer, ISDPOfferer* offerer, BSTR localUri, BSTR localUser,
                                   BSTR remoteUri, BSTR targetUri, BSTR remoteHost, BSTR user, BSTR password,
                                   BSTR realm, IMessageHeaders* headers, ISDPAgent** remoteSdpAgent,
                                   ISIPUserAgent** agent) override;
    HRESULT BeginRegisterUAC(IRegisterClientEventHandler* handler, void*, BSTR serverUri, BSTR serverAddress,
                             BSTR toUri, long expires, long refreshInterval, BSTR password, BSTR user, BSTR realm,
                             BSTR name, IRegisterClient** client) override;

    HRESULT CreateLocalPlayer(BSTR name, void*, BSTR path, long payloadType, long repeatCount,
                              IPlayerEventHandler* handler, ILocalMediaTerm** term) override;
    HRESULT CreateLocalTtsPlayer(BSTR name, void*, BSTR text, BSTR voice, IPlayerEventHandler* handler,
                                 ILocalMediaTerm** term) override;
    HRESULT CreateLocalMemoryPlayer(BSTR name, void*, SAFEARRAY* wavFileData, BSTR fileName, long repeatCount,
                                    IPlayerEventHandler* handler, ILocalMediaTerm** term) override;
    HRESULT CreateLocalRecorderWAVPCMA(BSTR name, void*, BSTR path, ILocalMediaTerm** term) override;
    HRESULT CreateLocalSpeechRecognizer(BSTR name, void*, BSTR engineParameter, BSTR description,
                                        ISpeechRecognizerEventHandler* handler, ILocalMediaTerm** term) override;
    HRESULT BeginCreateLocalRTPTermOnLocalSDPOffer(BSTR name, ISettings* settings, IRFC2833EventHandler* handler,
                                                   BSTR remoteAddress, long onlyPayloadType, long firstPayloadType,
                                                   ILocalRTPTerm** term) override;
    HRESULT CreateLocalRTPTermOnRemoteSDPOffer(BSTR name, ISettings* settings, IRFC2833EventHandler* handler,
                                               ISessionDescription* offer, long directionMask, long ecTailMs,
                                               long ecLatencyMs, long onlyPayloadType, long firstPayloadType,
                                               ILocalRTPTerm** term) override;
    HRESULT CreateLocalRTPTermForHeadset(BSTR name, ISettings* settings, BSTR remoteAddress, long remotePort,
                                         long payloadType, void*, void*, ILocalRTPTerm** term) override;
    HRESULT CreateEchoChannelTester(BSTR name, long bufferLength, float smoothing,
                                    IEchoChannelTester** tester) override;
    HRESULT CreateDelayChannel(BSTR name, IDelayChannel** channel) override;
    HRESULT CreateUdpProxy(BSTR name, IUdpProxy** proxy) override;

    HRESULT SetSipTransportDisabled(VARIANT_BOOL disabled) override;
    HRESULT SetSipPacketLossProbability(double probability) override;
    HRESULT SetMediaPacketLossProbability(double probability) override;
    HRESULT GetStatusHtml(BSTR* html) override;
    HRESULT GetVersion(long* version) override;

private:
    void Dispose() override;

    void CreateInternal(IMediaGatewayCallback* mgc, ISettings* settings, IRegisterAuthServer* server);
    /// False when a step failed; the others have run all the same.
    bool DestroyInternal();
    void RequireCreated() const;

    /// The public-method convention for a factory: it needs a created gateway and a place for its result, which is
    /// written only on success. `make` returns a ComPtr.
    template <class Interface, class Make>
    HRESULT Factory(const char* name, Interface** result, const Make& make, const char* internalSuffix = "Internal") {
        return PublicMethod(name, std::string(name) + internalSuffix, [&] {
            RequireCreated();
            RequireArgument(result, "result", name);
            *result = make(name).Detach();
        });
    }

    std::atomic<bool> created_{false};
    TearDown tearDown_;
    /// Held by HandleEvents, so that a Destroy on another thread can wait for it.
    std::recursive_mutex loopSection_;
    SignalizationLoop loop_;
};

}  // namespace zelmo
