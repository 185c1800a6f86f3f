#include "media/rtp/RTPTerm.h"

#include "services/Log.h"
#include "services/PublicAddress.h"
#include "services/Resources.h"
#include "services/SessionDescription.h"

namespace zelmo {
namespace {

using stack::Direction;

constexpr int kDefaultEventPayloadType = 101;

/// A method that has one result, which the reader gives.
template <class Result, class Reader>
HRESULT Getter(const char* method, Result* result, const Reader& read) {
    return PublicMethod(method, [&] {
        signalizationThread.Report();
        RequireArgument(result, "result", method);
        *result = read();
    });
}

}  // namespace

RTPTerm::RTPTerm(std::string name) : TermObject("RTPTerm", std::move(name)) {
    MarkActivity();
}

RTPTerm::~RTPTerm() {
    PublicMethod("RTPTerm::dtor", "RTPTerm::dtor2", [&] {
        DestroyMediaSession();
        lease_.reset();
        Log(LogModule::Media, LogLevel::Info, Name().c_str(), "destroyed RTP term");
    });
}

void RTPTerm::DestroyInternal() {
    TraceDestroy();
    ComPtr<ISettings> released;  // The host's object may go with it, which should not happen under our locks.
    const WriteAccess access("RTPTerm::Destroy");
    statistics_.WriteToLog(Name().c_str(), Addresses());
    AbortMediaFlow();
    const std::lock_guard lock(mutex_);
    std::swap(released, settings_);
}

void RTPTerm::Init(ISettings* settings, IRFC2833EventHandler* handler, const std::string& remoteAddress) {
    Assert(!settings_, "this->settings == 0");
    Assert(settings, "settings != 0");
    settings_ = settings;
    handler_ = handler;
    lease_.emplace(remoteAddress);
}

void RTPTerm::InitForLocalOffer(ISettings* settings, IRFC2833EventHandler* handler, const std::string& remoteAddress,
                                Preference preference) {
    preference_ = preference;
    Init(settings, handler, remoteAddress);
}

void RTPTerm::InitOnRemoteOffer(ISettings* settings, IRFC2833EventHandler* handler, ISessionDescription* offer,
                                long directionMask, EchoCancelling echo, Preference preference) {
    preference_ = preference;
    const RemoteMedia remote = ParseRemoteSDP(offer);
    Init(settings, handler, remote.address);
    ApplySession(Settle(remote, directionMask), echo);
    KeepLayout(remote.layout);
}

void RTPTerm::InitForHeadset(ISettings* settings, const std::string& remoteAddress, long remotePort, long payloadType) {
    Init(settings, nullptr, remoteAddress);
    ApplySession({.payloadType = GetPayloadInfo(payloadType).payloadType,
                  .direction = Direction::SendReceive,
                  .receiveEventPayloadType = stack::kNoTelephoneEvents,
                  .sendEventPayloadType = stack::kNoTelephoneEvents,
                  .remoteAddress = remoteAddress,
                  .remotePort = remotePort},
                 {});
}

HRESULT RTPTerm::SetRemoteSDP(ISessionDescription* remote, long directionMask, long ecTailMs, long ecLatencyMs) {
    return PublicMethod("RTPTerm::SetRemoteSDP", [&] {
        signalizationThread.Report();
        lease_->RequireUsable();
        const RemoteMedia media = ParseRemoteSDP(remote);
        const SessionParameters settled = Settle(media, directionMask);
        if (settled != Running())
            ApplySession(settled, {ecTailMs, ecLatencyMs});
        KeepLayout(media.layout);
    });
}

RemoteMedia RTPTerm::ParseRemoteSDP(ISessionDescription* remote) const {
    return RemoteMedia::Negotiate(ParseSessionDescription(remote), preference_.only);
}

RTPTerm::SessionParameters RTPTerm::Settle(const RemoteMedia& remote, long directionMask) const {
    return {.payloadType = remote.payloadType,
            .direction = Mirror(remote.direction) & static_cast<Direction>(directionMask),
            .receiveEventPayloadType = EventPayloadType(),
            .sendEventPayloadType = remote.eventPayloadType,
            .remoteAddress = remote.address,
            .remotePort = remote.port};
}

HRESULT RTPTerm::GetMediaSessionDescription(ISessionDescription** description) {
    return Getter("RTPTerm::GetMediaSessionDescription", description, [&] {
        const int eventPayloadType = EventPayloadType();
        if (const auto running = Running())
            return Describe({&running->payloadType, 1}, running->receiveEventPayloadType, running->direction);
        return Describe(OfferedPayloadTypes(), eventPayloadType, offeredDirection_);
    });
}

HRESULT RTPTerm::ModifyMediaSessionDescription(long payloadType, ISessionDescription** description) {
    return Getter("RTPTerm::ModifyMediaSessionDescription", description, [&] {
        const auto running = Running();
        Assert(running, kSessionExists);
        return Describe({&GetPayloadInfo(payloadType).payloadType, 1}, running->receiveEventPayloadType,
                        running->direction);
    });
}

std::vector<int> RTPTerm::OfferedPayloadTypes() const {
    if (preference_.only != PayloadType::None)
        return {GetPayloadInfo(preference_.only).payloadType};
    std::vector<int> offered{PayloadType::Pcmu, PayloadType::Pcma, PayloadType::G723, PayloadType::G729};
    if (preference_.first != PayloadType::None) {
        const auto first = std::ranges::find(offered, GetPayloadInfo(preference_.first).payloadType);
        std::rotate(offered.begin(), first, first + 1);
    }
    return offered;
}

ISessionDescription* RTPTerm::Describe(std::span<const int> payloadTypes, int eventPayloadType,
                                       Direction direction) const {
    lease_->RequireUsable();
    MediaAddresses addresses{lease_->Transport().RtpAddress(), lease_->Transport().RtcpAddress()};
    if (const auto publicAddress = GetPublicAddress(nullptr)) {
        CheckPjStatus(nullptr, pj_sockaddr_in_init(addresses.rtp, *publicAddress, addresses.rtp.port));
        // Behind NAT the peer's reports would go to the private address too.
        addresses.rtcp->ip = addresses.rtp.ip;
    }
    stack::sdp::Session description = BuildSdpOffer(Name(), addresses, payloadTypes, eventPayloadType, direction);
    // RFC 3264 section 8.2: a stream that the remote party has disabled stays disabled.
    if (const auto running = Running(); running && running->remotePort == 0)
        description.media.front().port = 0;
    Layout().Apply(description);
    origin_.Stamp(description);
    return CreateSessionDescriptionFromSdp(description).Detach();
}

HRESULT RTPTerm::get_PayloadType(long* payloadType) {
    const auto running = Running();
    return running ? Getter("RTPTerm::get_PayloadType", payloadType, [&] { return running->payloadType; }) : E_FAIL;
}

HRESULT RTPTerm::get_MediaSessionAge(long* milliseconds) {
    return Getter("RTPTerm::get_MediaSessionAge", milliseconds, [&] { return IdleMs(); });
}

HRESULT RTPTerm::get_CanSendDTMFWithRFC2833(VARIANT_BOOL* can) {
    return Getter("RTPTerm::get_CanSendDTMFWithRFC2833", can, [&] {
        const auto running = Running();
        return running && running->sendEventPayloadType != stack::kNoTelephoneEvents ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT RTPTerm::get_direction(long* direction) {
    return Getter("RTPTerm::get_direction", direction, [&] {
        const auto running = Running();
        return static_cast<long>(running ? running->direction : Direction::None);
    });
}

std::optional<RTPTerm::SessionParameters> RTPTerm::Running() const {
    const std::lock_guard lock(mutex_);
    return parameters_;
}

StreamLayout RTPTerm::Layout() const {
    const std::lock_guard lock(mutex_);
    return layout_;
}

void RTPTerm::KeepLayout(StreamLayout layout) {
    const std::lock_guard lock(mutex_);
    layout_ = std::move(layout);
}

ComPtr<ISettings> RTPTerm::Settings() const {
    const std::lock_guard lock(mutex_);
    Assert(settings_, "settings != 0");
    return settings_;
}

int RTPTerm::EventPayloadType() const {
    return ReadIntSetting(*Settings(), Setting::TelephoneEventPayloadType, kDefaultEventPayloadType);
}

}  // namespace zelmo
