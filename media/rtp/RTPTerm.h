#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "media/engine/TermObject.h"
#include "media/rtp/RTPFilter.h"
#include "media/rtp/RemoteMedia.h"
#include "media/rtp/RtpStatistics.h"
#include "media/rtp/SessionOrigin.h"
#include "media/rtp/TransportLease.h"
#include "media/rtp/VoiceProcessor.h"
#include "platform/System.h"
#include "stack/rtp/MediaSession.h"

namespace zelmo {

/// One call's audio over RTP: its side of the offer and answer (RTPTerm.cpp), the media session that results
/// (RTPTermSession.cpp), and the frames that pass through it, still encoded (RTPTermFrames.cpp).
///
/// The host may call from any thread. Frames pass on the term's media thread and packets arrive on the receiver
/// threads, both under the resources read lock; whatever changes the session holds that lock for writing.
class RTPTerm final : public TermObject<ILocalRTPTerm> {
public:
    /// Each is a payload type or PayloadType::None.
    struct Preference {
        long only = PayloadType::None;   ///< the one to offer and accept
        long first = PayloadType::None;  ///< the one to offer first
    };

    /// A tail of 0 means no echo canceller.
    struct EchoCancelling {
        long tailMs = 0;
        long latencyMs = 0;
    };

    explicit RTPTerm(std::string name);

    /// One of these three follows construction, before any other thread knows the term. The handler may be null.
    void InitForLocalOffer(ISettings* settings, IRFC2833EventHandler* handler, const std::string& remoteAddress,
                           Preference preference);
    void InitOnRemoteOffer(ISettings* settings, IRFC2833EventHandler* handler, ISessionDescription* offer,
                           long directionMask, EchoCancelling echo, Preference preference);
    void InitForHeadset(ISettings* settings, const std::string& remoteAddress, long remotePort, long payloadType);

    HRESULT GetMediaSessionDescription(ISessionDescription** description) override;
    HRESULT ModifyMediaSessionDescription(long payloadType, ISessionDescription** description) override;
    HRESULT get_PayloadType(long* payloadType) override;
    HRESULT SetRemoteSDP(ISessionDescription* remote, long directionMask, long ecTailMs, long ecLatencyMs) override;
    HRESULT get_MediaSessionAge(long* milliseconds) override;
    HRESULT SendRFC2833Digit(BSTR digits) override;
    HRESULT get_CanSendDTMFWithRFC2833(VARIANT_BOOL* can) override;
    HRESULT get_direction(long* direction) override;
    HRESULT put_direction(long direction) override;
    HRESULT CreateVoiceProcessor(VARIANT_BOOL received, double factor) override;
    HRESULT DestroyVoiceProcessor() override;

    std::string GetDescription() const override { return description_; }
    bool PutFrame(const MediaFrame& frame) override;
    bool GetFrame(MediaFrame& frame) override;
    void Clock(int elapsedMs) override { Clock(elapsedMs, platform::GetTickCount()); }
    /// The same at the given tick count.
    void Clock(int elapsedMs, uint32_t tick);

private:
    /// What a session was made from; when any of it changes, the session is rebuilt.
    struct SessionParameters {
        int payloadType;
        stack::Direction direction;
        int receiveEventPayloadType;
        int sendEventPayloadType;
        std::string remoteAddress;
        long remotePort;

        bool operator==(const SessionParameters&) const = default;
    };

    static constexpr const char* kSessionExists = "mediaSessionInfo.session != 0";

    ~RTPTerm() override;
    void DestroyInternal() override;

    void Init(ISettings* settings, IRFC2833EventHandler* handler, const std::string& remoteAddress);
    RemoteMedia ParseRemoteSDP(ISessionDescription* remote) const;
    SessionParameters Settle(const RemoteMedia& remote, long directionMask) const;
    std::vector<int> OfferedPayloadTypes() const;
    ISessionDescription* Describe(std::span<const int> payloadTypes, int eventPayloadType,
                                  stack::Direction direction) const;

    /// Copies, which any thread may take. Settings raises after Destroy.
    std::optional<SessionParameters> Running() const;
    /// Where the last remote description put the audio stream among its others.
    StreamLayout Layout() const;
    void KeepLayout(StreamLayout layout);
    ComPtr<ISettings> Settings() const;
    int EventPayloadType() const;

    stack::StreamInfo PrepareStream(const SessionParameters& parameters) const;
    void ApplySession(const SessionParameters& parameters, EchoCancelling echo);
    void CreateMediaSession(const SessionParameters& parameters, const stack::StreamInfo& info, EchoCancelling echo);
    void CreateMediaSessionInternal(const SessionParameters& parameters, const stack::StreamInfo& info);
    void UpdateMediaSession(const SessionParameters& parameters, const stack::StreamInfo& info);
    void DestroyMediaSession();
    /// "local<->remote", for the log.
    std::string Addresses() const;
    void OnReceivedDigit(char digit);

    void SendG711(const MediaFrame& frame);
    void MarkActivity();
    uint32_t IdleMs() const;

    // Fixed once the term is initialised.
    /// Ties the SSRC of each of its sessions to the others.
    const std::string canonicalName_ = stack::RtcpSession::NewCanonicalName();
    Preference preference_;
    ComPtr<IRFC2833EventHandler> handler_;
    std::optional<TransportLease> lease_;

    /// Lets the host read these three without the resources lock. They change under both, that lock first.
    mutable std::mutex mutex_;
    ComPtr<ISettings> settings_;
    std::optional<SessionParameters> parameters_;
    std::unique_ptr<stack::MediaSession> session_;
    StreamLayout layout_;  ///< Only under the mutex.

    // These change under the resources write lock.
    stack::MediaStream* stream_ = nullptr;
    std::unique_ptr<RTPFilter> filter_;
    std::unique_ptr<VoiceProcessor> voiceProcessor_;
    bool voiceProcessorOnReceived_ = false;
    std::string description_;

    std::atomic<stack::Direction> offeredDirection_{stack::Direction::SendReceive};
    mutable SessionOrigin origin_;
    std::atomic<uint32_t> lastActivity_{0};

    // The media thread's own.
    std::array<uint8_t, 2 * kSamplesPerTick> sendBuffer_{};
    size_t sendFill_ = 0;
    std::array<uint8_t, kMaxFrameBytes> receiveBuffer_{};
    uint32_t clockCalls_ = 0;
    RtpStatistics statistics_;
    /// Once a session, which sets it back.
    bool silenceDescriptorsLogged_ = false;
};

}  // namespace zelmo
