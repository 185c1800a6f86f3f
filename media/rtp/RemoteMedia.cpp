#include "media/rtp/RemoteMedia.h"

#include <cctype>
#include <optional>

#include "common/Exception.h"
#include "services/Payload.h"
#include "services/PublicMethod.h"
#include "stack/Text.h"
#include "stack/rtp/MediaStream.h"

namespace zelmo {
namespace {

using stack::Direction;
using stack::EqualsIgnoringCase;
using stack::sdp::Media;

int ChoosePayloadType(const Media& media, long onlyPayloadType) {
    for (const std::string& format : media.formats) {
        Assert(std::isdigit(static_cast<unsigned char>(format[0])),
               "pj_isdigit(*remoteMediaStream->desc.fmt[fmti].ptr)");
        const int payloadType = stack::ParseNumber<int>(format).value_or(PayloadType::None);
        if (IsSupportedPayloadType(payloadType) &&
            (onlyPayloadType == PayloadType::None || onlyPayloadType == payloadType))
            return payloadType;
    }
    Throw("cannot negotiate codec");
}

// Phones with wide-band codecs offer telephone events at each of their clock rates, and drop those of another.
int FindEventPayloadType(const Media& media) {
    for (const auto& map : media.RtpMaps()) {
        if (map.encodingName == "telephone-event" && map.clockRate == kSampleRate)
            return map.payloadType;
    }
    return stack::kNoTelephoneEvents;
}

Direction DirectionOf(const Media& media) {
    if (media.port == 0 || media.HasAttribute("inactive"))
        return Direction::None;
    if (media.HasAttribute("sendonly"))
        return Direction::SendOnly;
    return media.HasAttribute("recvonly") ? Direction::ReceiveOnly : Direction::SendReceive;
}

/// Dotted decimal for a peer's host name, whose lookup came before. Any other name is the host's own and is looked up
/// when the session is made, on the host's thread.
std::string AddressOf(const stack::sdp::Session& remoteSDP, const stack::sdp::Connection& connection) {
    const auto found =
        stack::SocketAddress::Parse(connection.address) ? std::nullopt : remoteSDP.lookups.Find(connection.address);
    if (!found)
        return connection.address;
    CheckPjStatus(nullptr, found->status);
    return found->address.Host();
}

/// The checks of one stream, which raise when it cannot carry the audio.
RemoteMedia NegotiateStream(const stack::sdp::Session& remoteSDP, const Media& media, long onlyPayloadType) {
    const auto& connection = media.connection ? media.connection : remoteSDP.connection;
    Assert(connection, "remoteConnectionInfo");
    Assert(EqualsIgnoringCase(media.type, "audio"),
           R"(pj_stricmp(&remoteMediaStream->desc.media, &pj_str("audio")) == 0)");
    Assert(EqualsIgnoringCase(media.transport, "RTP/AVP"),
           R"(pj_stricmp(&remoteMediaStream->desc.transport, &pj_str("RTP/AVP")) == 0)");
    Assert(EqualsIgnoringCase(connection->networkType, "IN"),
           R"(pj_stricmp(&remoteConnectionInfo->net_type, &pj_str("IN")) == 0)");
    Assert(EqualsIgnoringCase(connection->addressType, "IP4"),
           R"(pj_stricmp(&remoteConnectionInfo->addr_type, &pj_str("IP4")) == 0)");

    return {ChoosePayloadType(media, onlyPayloadType),
            FindEventPayloadType(media),
            AddressOf(remoteSDP, *connection),
            media.port,
            DirectionOf(media),
            {}};
}

Media Declined(const Media& offered) {
    Media media;
    media.type = offered.type;
    media.transport = offered.transport;
    if (!offered.formats.empty())
        media.formats.push_back(offered.formats.front());
    return media;
}

}  // namespace

void StreamLayout::Apply(stack::sdp::Session& description) const {
    if (declined.empty())
        return;
    std::vector<Media> media = declined;
    media.at(audio) = std::move(description.media.at(0));
    description.media = std::move(media);
}

RemoteMedia RemoteMedia::Negotiate(const stack::sdp::Session& remoteSDP, long onlyPayloadType) {
    Assert(!remoteSDP.media.empty(), "remoteSDP->media_count == 1");
    std::optional<RemoteMedia> chosen;
    StreamLayout layout;
    ExceptionPtr firstRefusal;
    for (size_t line = 0; line < remoteSDP.media.size(); ++line) {
        const Media& media = remoteSDP.media[line];
        layout.declined.push_back(Declined(media));
        if (chosen && chosen->port != 0)
            continue;
        RemoteMedia candidate;
        if (ExceptionPtr refusal = Attempt([&] { candidate = NegotiateStream(remoteSDP, media, onlyPayloadType); })) {
            if (!firstRefusal)
                firstRefusal = std::move(refusal);
        } else if (!chosen || candidate.port != 0) {
            // Port 0 disables a stream, which can carry the audio only when no stream that is alive can.
            chosen = std::move(candidate);
            layout.audio = line;
        }
    }
    if (!chosen)
        Throw(std::move(firstRefusal));
    chosen->layout = std::move(layout);
    return std::move(*chosen);
}

}  // namespace zelmo
