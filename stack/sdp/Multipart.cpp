// Media types, their parameters' names and the names of a part's headers compare without regard to case (RFC 2045
// section 5.1); a boundary is compared as it is written.
#include "stack/sdp/Multipart.h"

#include <algorithm>

#include "stack/Text.h"

namespace zelmo::stack::sdp {
namespace {

constexpr auto kNotFound = std::string_view::npos;
constexpr std::string_view kPartType = "\ncontent-type:";

void SkipLineBreaks(std::string_view& text) {
    text.remove_prefix(std::min(text.find_first_not_of("\r\n"), text.size()));
}

bool SkipPast(std::string_view& text, std::string_view marker) {
    const size_t position = text.find(marker);
    if (position == kNotFound)
        return false;
    text.remove_prefix(position + marker.size());
    return true;
}

/// The same, for a marker in lower case, whatever the case of the text.
bool SkipPastInAnyCase(std::string_view& text, std::string_view marker) {
    const auto found = std::ranges::search(text, marker, {}, ToLower);
    if (found.empty())
        return false;
    text.remove_prefix(found.end() - text.begin());
    return true;
}

bool IsSdp(std::string_view type, std::string_view subtype) {
    return EqualsIgnoringCase(type, "application") && EqualsIgnoringCase(subtype, "sdp");
}

/// Whether the value of a part's Content-Type, up to the end of its line, is application/sdp.
bool IsSdpPart(std::string_view value) {
    value = value.substr(0, value.find_first_of(";\r\n"));
    const size_t slash = value.find('/');
    return slash != kNotFound && IsSdp(Trim(value.substr(0, slash)), Trim(value.substr(slash + 1)));
}

std::string_view BoundaryOf(std::string_view parameters) {
    for (std::string_view rest = parameters; !rest.empty();) {
        const std::string_view parameter = TakeUntil(rest, ";");
        const size_t equals = parameter.find('=');
        if (equals == kNotFound || !EqualsIgnoringCase(Trim(parameter.substr(0, equals)), "boundary"))
            continue;
        std::string_view boundary = Trim(parameter.substr(equals + 1));
        // RFC 2046 section 5.1.1: the value may be a quoted string, and its quotes are no part of the boundary.
        if (boundary.size() >= 2 && boundary.starts_with('"') && boundary.ends_with('"'))
            boundary = boundary.substr(1, boundary.size() - 2);
        return boundary;
    }
    return {};
}

Status SelectSdpPart(std::string_view& body, std::string_view boundary) {
    do {
        if (!SkipPast(body, boundary) || !SkipPastInAnyCase(body, kPartType))
            return Status::InvalidSdp;
    } while (!IsSdpPart(body));
    body.remove_prefix(std::min(body.find('\n'), body.size()));
    SkipLineBreaks(body);

    const size_t end = body.find(boundary);
    if (end == kNotFound)
        return Status::InvalidSdp;
    body = body.substr(0, end);
    if (body.ends_with("--"))
        body.remove_suffix(2);
    return Status::Success;
}

}  // namespace

Status sdp_find_multipart_body(std::string_view& body, std::string_view contentType, std::string_view contentSubtype,
                               std::string_view contentParameters) {
    SkipLineBreaks(body);
    if (IsSdp(contentType, contentSubtype))
        return Status::Success;
    if (!EqualsIgnoringCase(contentType, "multipart") || !EqualsIgnoringCase(contentSubtype, "mixed"))
        return Status::Unknown;
    const std::string_view boundary = BoundaryOf(contentParameters);
    return boundary.empty() ? Status::Unknown : SelectSdpPart(body, boundary);
}

}  // namespace zelmo::stack::sdp
