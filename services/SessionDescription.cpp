#include "services/SessionDescription.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

#include "common/DelayMeasure.h"
#include "common/Format.h"
#include "services/Log.h"
#include "services/Payload.h"
#include "stack/sdp/Parser.h"

namespace zelmo {
namespace {

namespace sdp = stack::sdp;

/// From 1900, where NTP counts from, to 1970.
constexpr uint32_t kNtpEpochOffset = 2208988800;

/// The descriptions alive that this library has made, which a host may hand back.
std::mutex ourDescriptionsMutex;
std::map<const ISessionDescription*, SessionDescription*> ourDescriptions;

const char* DirectionAttribute(stack::Direction direction) {
    if (Sends(direction))
        return Receives(direction) ? "sendrecv" : "sendonly";
    return Receives(direction) ? "recvonly" : "inactive";
}

void AddFormat(sdp::Media& media, int payloadType, const char* encodingName, int clockRate) {
    media.formats.push_back(std::to_string(payloadType));
    media.attributes.push_back({"rtpmap", FormatString("%i %s/%i", payloadType, encodingName, clockRate)});
}

}  // namespace

sdp::Session BuildSdpOffer(std::string_view name, const MediaAddresses& addresses, std::span<const int> payloadTypes,
                           int eventPayloadType, stack::Direction direction) {
    const std::string now = std::to_string(static_cast<uint32_t>(std::time(nullptr) + kNtpEpochOffset));
    sdp::Session session;
    session.connection = {"IN", "IP4", addresses.rtp.Host()};
    session.origin = {"-", now, now, *session.connection};
    session.name = name;
    // A line break in the name would let it add lines of its own.
    std::ranges::replace(session.name, '\r', ' ');
    std::ranges::replace(session.name, '\n', ' ');
    session.otherLines = {"t=0 0"};

    sdp::Media& audio = session.media.emplace_back();
    audio.type = "audio";
    audio.port = addresses.rtp.port;
    audio.transport = "RTP/AVP";
    if (const auto& rtcp = addresses.rtcp)
        audio.attributes.push_back({"rtcp", FormatString("%u IN IP4 %s", rtcp->port, rtcp->Host())});
    for (const int payloadType : payloadTypes) {
        const PayloadInfo& info = GetPayloadInfo(payloadType);
        AddFormat(audio, payloadType, info.name, info.clockRate);
    }
    audio.attributes.push_back({DirectionAttribute(direction)});
    if (eventPayloadType != PayloadType::None) {
        AddFormat(audio, eventPayloadType, "telephone-event", kSampleRate);
        audio.attributes.push_back({"fmtp", FormatString("%i 0-15", eventPayloadType)});
    }
    return session;
}

SessionDescription::SessionDescription(const sdp::Session& session)
    : ComObject("SessionDescription"),
      name_(session.name),
      text_(Print(session)),
      lookups_(session.lookups),
      live_(this, "SDP", "SessionDescription::SessionDescription", name_) {
    const std::lock_guard lock(ourDescriptionsMutex);
    ourDescriptions.emplace(this, this);
}

SessionDescription::~SessionDescription() {
    const std::lock_guard lock(ourDescriptionsMutex);
    ourDescriptions.erase(this);
}

ComPtr<SessionDescription> SessionDescription::Find(ISessionDescription* description) {
    const std::lock_guard lock(ourDescriptionsMutex);
    const auto found = ourDescriptions.find(description);
    // One whose last reference is going is left alone.
    return found != ourDescriptions.end() && found->second->TryAddRef()
               ? ComPtr<SessionDescription>::Adopt(found->second)
               : nullptr;
}

HRESULT SessionDescription::GetText(BSTR* text) {
    static constexpr const char* kMethod = "SessionDescription::GetText";
    return PublicMethod(kMethod, kMethod, [&] {
        RequireArgument(text, "text", kMethod);
        const ScopedDelay delay(DelayLog(), kMethod, name_.c_str(), "getting sdp text", 20, 20);
        *text = Bstr(text_).Detach();
    });
}

ComPtr<SessionDescription> CreateSessionDescription(const MediaAddresses& addresses, std::span<const int> payloadTypes,
                                                    int eventPayloadType, std::string_view name,
                                                    stack::Direction direction) {
    return CreateSessionDescriptionFromSdp(BuildSdpOffer(name, addresses, payloadTypes, eventPayloadType, direction));
}

ComPtr<SessionDescription> CreateSessionDescriptionFromSdp(const sdp::Session& session) {
    return MakeCom<SessionDescription>(session);
}

sdp::Session ParseSessionDescription(ISessionDescription* source) {
    RequireArgument(source, "src", "ParseSessionDescription");
    Bstr wideText;
    CheckHResult(source->GetText(wideText.Put()), "src->GetText(&r)");
    const std::string text = wideText.Narrow();
    Assert(!text.empty(), "strlen(buf) != 0");

    sdp::Session session;
    CheckPjStatus(nullptr, sdp::pjmedia_sdp_parse(text, "application", "sdp", "", session));
    CheckPjStatus("ISessionDescription validation failed", Validate(session));
    if (const auto ours = SessionDescription::Find(source))
        session.lookups = ours->Lookups();
    return session;
}

}  // namespace zelmo
