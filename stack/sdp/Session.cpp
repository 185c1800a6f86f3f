#include "stack/sdp/Session.h"

#include <algorithm>

#include "stack/Text.h"

namespace zelmo::stack::sdp {
namespace {

constexpr int kFirstDynamicPayloadType = 96;
constexpr int kLastPayloadType = 127;

std::optional<int> ParsePayloadType(std::string_view text) {
    const auto number = ParseNumber<uint8_t>(text);
    return number && *number <= kLastPayloadType ? std::optional<int>(*number) : std::nullopt;
}

bool IsInternetAddress(const Connection& connection) {
    return EqualsIgnoringCase(connection.networkType, "IN") && !connection.address.empty() &&
           (EqualsIgnoringCase(connection.addressType, "IP4") || EqualsIgnoringCase(connection.addressType, "IP6"));
}

Status ValidateFormats(const Media& media) {
    if (media.formats.empty())
        return Status::SdpNoFormat;
    const std::vector<RtpMap> maps = media.RtpMaps();
    for (const std::string& format : media.formats) {
        // Other transports name their formats with words, such as "t38".
        if (format.find_first_of("0123456789") != 0)
            continue;
        const std::optional<int> payloadType = ParsePayloadType(format);
        if (!payloadType)
            return Status::SdpInvalidPayloadType;
        if (*payloadType >= kFirstDynamicPayloadType && !std::ranges::count(maps, *payloadType, &RtpMap::payloadType))
            return Status::SdpMissingRtpMap;
    }
    return Status::Success;
}

Status ValidateMedia(const Media& media, const Session& session) {
    if (media.connection && !IsInternetAddress(*media.connection))
        return Status::SdpInvalidConnection;
    // RFC 3264 section 6: port 0 declines the stream, and the rest of its description does not count.
    if (media.port == 0)
        return Status::Success;
    return media.connection || session.connection ? ValidateFormats(media) : Status::SdpMissingConnection;
}

}  // namespace

bool Media::HasAttribute(std::string_view name) const {
    return std::ranges::find(attributes, name, &Attribute::name) != attributes.end();
}

std::vector<RtpMap> Media::RtpMaps() const {
    std::vector<RtpMap> maps;
    for (const Attribute& attribute : attributes) {
        if (attribute.name != "rtpmap")
            continue;
        std::string_view value = Trim(attribute.value);
        const std::optional<int> payloadType = ParsePayloadType(TakeUntil(value, " \t"));
        const std::string_view encodingName = Trim(TakeUntil(value, "/"));
        const int clockRate = ParseNumber<int>(Trim(TakeUntil(value, "/"))).value_or(0);
        if (payloadType && !encodingName.empty())
            maps.push_back({*payloadType, std::string(encodingName), clockRate});
    }
    return maps;
}

std::optional<ResolvedName> HostLookups::Find(std::string_view name) const {
    if (!results)
        return std::nullopt;
    const auto found = std::ranges::find(*results, name, &ResolvedName::name);
    return found == results->end() ? ResolvedName{std::string(name), Status::CannotResolve, {}} : *found;
}

std::vector<std::string> HostNamesOf(const Session& session) {
    std::vector<std::string> names;
    const auto add = [&](const std::optional<Connection>& connection) {
        if (connection && EqualsIgnoringCase(connection->networkType, "IN") &&
            EqualsIgnoringCase(connection->addressType, "IP4") && !SocketAddress::Parse(connection->address) &&
            std::ranges::find(names, connection->address) == names.end())
            names.push_back(connection->address);
    };
    add(session.connection);
    for (const Media& media : session.media)
        add(media.connection);
    return names;
}

Status Validate(const Session& session) {
    if (!IsInternetAddress(session.origin.host))
        return Status::SdpInvalidOrigin;
    if (session.connection && !IsInternetAddress(*session.connection))
        return Status::SdpInvalidConnection;
    for (const Media& media : session.media) {
        if (const Status status = ValidateMedia(media, session); status != Status::Success)
            return status;
    }
    return Status::Success;
}

}  // namespace zelmo::stack::sdp
