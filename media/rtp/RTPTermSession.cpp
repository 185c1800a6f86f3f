// The RTP term's media session: its making, its changes, and the digits that pass through it.
#include "common/Format.h"
#include "media/rtp/RTPTerm.h"
#include "services/Log.h"
#include "services/Resources.h"
#include "stack/Random.h"

namespace zelmo {
namespace {

using stack::Direction;

constexpr size_t kAudioStream = 0;
constexpr size_t kMostDigits = 9;

const char* DirectionName(Direction direction) {
    switch (direction) {
        case Direction::None:
            return "none";
        case Direction::SendOnly:
            return "sendonly";
        case Direction::ReceiveOnly:
            return "recvonly";
        case Direction::SendReceive:
            return "sendrecv";
    }
    return "unknown";
}

stack::JitterSettings ReadJitterSettings(ISettings& settings) {
    return {.initialPrefetch = ReadIntSetting(settings, Setting::JitterBufferInitialMs, 10),
            .minPrefetch = ReadIntSetting(settings, Setting::JitterBufferMinPrefetchMs, 10),
            .maxPrefetch = ReadIntSetting(settings, Setting::JitterBufferMaxPrefetchMs, 20),
            .maxDelay = ReadIntSetting(settings, Setting::JitterBufferMaxMs, 80)};
}

}  // namespace

void RTPTerm::ApplySession(const SessionParameters& parameters, EchoCancelling echo) {
    // What can fail or wait for a name server comes first, so that it harms neither this session nor any other.
    const stack::StreamInfo info = PrepareStream(parameters);
    // Held until the filter and the digit callback are in place: no packet may arrive before them.
    const WriteAccess access(Running() ? "RTPTerm::UpdateMediaSession" : "RTPTerm::CreateMediaSessionInternal2");
    if (session_)
        UpdateMediaSession(parameters, info);
    else
        CreateMediaSession(parameters, info, echo);
}

stack::StreamInfo RTPTerm::PrepareStream(const SessionParameters& parameters) const {
    lease_->RequireUsable();
    const PayloadInfo& payload = GetPayloadInfo(parameters.payloadType);
    stack::StreamInfo info;
    info.direction = parameters.direction;
    CheckPjStatus(nullptr, pj_sockaddr_in_init(info.remote, parameters.remoteAddress, parameters.remotePort));
    info.format = {payload.payloadType, payload.name, payload.clockRate};
    CheckPjStatus(nullptr,
                  Services().mediaEndpoint.Require()->Codecs().GetDefaultParameters(info.format, info.parameters));
    info.txEventPayloadType = parameters.sendEventPayloadType;
    info.rxEventPayloadType = parameters.receiveEventPayloadType;
    // A new session is a new source: a new SSRC, under the term's one name (RFC 3550 section 6.5.1).
    info.ssrc = stack::RandomNumber();
    info.canonicalName = canonicalName_;
    info.jitter = ReadJitterSettings(*Settings());
    return info;
}

void RTPTerm::CreateMediaSession(const SessionParameters& parameters, const stack::StreamInfo& info,
                                 EchoCancelling echo) {
    const char* name = Name().c_str();
    CreateMediaSessionInternal(parameters, info);
    CheckPjStatus(nullptr, pjmedia_session_get_stream(session_.get(), kAudioStream, stream_));
    silenceDescriptorsLogged_ = false;
    filter_ = std::make_unique<RTPFilter>(name, handler_);
    filter_->Init(parameters.payloadType, parameters.receiveEventPayloadType, info.remote);
    CheckPjStatus(nullptr, pjmedia_stream_set_rx_rtp_hook(*stream_, filter_.get(), RTPFilter::Hook));
    stream_->SetDigitCallback(std::bind_front(&RTPTerm::OnReceivedDigit, this));

    const char* direction = DirectionName(parameters.direction);
    Log(LogModule::Media, LogLevel::Info, name, "created RTP media session (%s %s)", Addresses().c_str(),
        info.format.encodingName.c_str());
    Log(LogModule::Media, LogLevel::Debug, name,
        "RTP term RFC2833 receiver event PT = %i, sender event PT = %i, direction = %s",
        parameters.receiveEventPayloadType, parameters.sendEventPayloadType, direction);
    description_ = FormatString("local[%s] remote[%s:%i] direction[%s]", lease_->Transport().RtpAddress().ToString(),
                                parameters.remoteAddress, parameters.remotePort, direction);

    if (echo.tailMs != 0)
        echoReferenceTerm = this;
    const bool sendWhenIdle = Services().GetIntSetting(Setting::SendSilenceWhenIdle, 1) != 0;
    ActivateOrChangeMediaFlow(sendWhenIdle, parameters.payloadType, static_cast<int>(echo.tailMs),
                              static_cast<int>(echo.latencyMs));
    MarkActivity();
}

void RTPTerm::CreateMediaSessionInternal(const SessionParameters& parameters, const stack::StreamInfo& info) {
    const ScopedDelay delay(DelayLog(), "RTPTerm::CreateMediaSessionInternal", Name().c_str(), "creating media session",
                            20, 20);
    const auto endpoint = Services().mediaEndpoint.Require();
    const std::lock_guard lock(mutex_);
    // A digit under way ends in the old session, and those that wait go out in the new one: each is sent whole, once.
    const std::string digits = stream_ ? stream_->HandOverDigits() : "";
    // The old session goes in the same step, so that the host never finds a running term without one.
    stream_ = nullptr;
    session_.reset();
    parameters_.reset();
    CheckPjStatus(nullptr, pjmedia_session_create(*endpoint, info, lease_->Transport(), session_));
    parameters_ = parameters;
    if (!digits.empty() && pjmedia_session_dial_dtmf(session_.get(), kAudioStream, digits) != stack::Status::Success) {
        Log(LogModule::General, LogLevel::Warning, Name().c_str(),
            "RFC2833 DTMF '%s' not sent: the new media session cannot send digits", digits.c_str());
    }
}

void RTPTerm::UpdateMediaSession(const SessionParameters& parameters, const stack::StreamInfo& info) {
    // A frame that waits for its partner goes out with it in the new session, unless it is of another law now.
    if (parameters.payloadType != parameters_->payloadType)
        sendFill_ = 0;
    // Only the first session can bring an echo canceller.
    CreateMediaSession(parameters, info, {});
}

void RTPTerm::DestroyMediaSession() {
    const WriteAccess access("RTPTerm::DestroyMediaSession");
    session_.reset();
    filter_.reset();
}

std::string RTPTerm::Addresses() const {
    return FormatString("%s<->%s:%i", lease_->Transport().RtpAddress().ToString(),
                        parameters_ ? parameters_->remoteAddress : "", parameters_ ? parameters_->remotePort : 0);
}

HRESULT RTPTerm::put_direction(long direction) {
    return PublicMethod("RTPTerm::put_direction", [&] {
        lease_->RequireUsable();
        const auto wanted = static_cast<Direction>(direction);
        if (!Running()) {
            offeredDirection_ = wanted;
            return;
        }
        const WriteAccess access("RTPTerm::put_direction");
        Assert(session_, kSessionExists);
        pjmedia_session_update_stream(session_.get(), kAudioStream, wanted, parameters_->receiveEventPayloadType,
                                      parameters_->sendEventPayloadType);
        Log(LogModule::Media, LogLevel::Debug, Name().c_str(), "RTP term direction = %s (updated)",
            DirectionName(wanted));
        MarkActivity();
        const std::lock_guard lock(mutex_);
        parameters_->direction = wanted;
    });
}

HRESULT RTPTerm::SendRFC2833Digit(BSTR digits) {
    return PublicMethod("RTPTerm::SendRFC2833Digit", [&] {
        signalizationThread.Report();
        Assert(Running(), kSessionExists);
        lease_->RequireUsable();
        const std::string text = RequireText(digits, "digits", "RTPTerm::SendRFC2833Digit");
        Trace(Name().c_str(), ">> RTPTerm::SendRFC2833Digit(%s)", text.c_str());
        if (text.size() > kMostDigits)
            ThrowException("cannot send more than %zu digits at once", kMostDigits);
        {
            const std::lock_guard lock(mutex_);
            CheckPjStatus("cannot send digits", pjmedia_session_dial_dtmf(session_.get(), kAudioStream, text));
        }
        Log(LogModule::General, LogLevel::Info, Name().c_str(), "RFC2833 DTMF '%s' sent to RTP term", text.c_str());
    });
}

void RTPTerm::OnReceivedDigit(char digit) {
    const char text[] = {digit, '\0'};
    Log(LogModule::General, LogLevel::Info, Name().c_str(), "RFC2833 DTMF '%s' received from RTP term", text);
    if (!handler_)
        return;
    Trace(Name().c_str(), "<< IRFC2833EventHandler::OnReceivedDigit(%s)", text);
    // A fault of the host stops here, where it costs no call any audio.
    CatchAll("RTPTerm::OnReceivedDigit", [&] { handler_->OnReceivedDigit(Bstr(text)); });
}

}  // namespace zelmo
