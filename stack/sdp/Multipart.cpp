#include "stack/sdp/Multipart.h"

#include <algorithm>

namespace zelmo::stack::sdp {
namespace {

constexpr auto kNotFound = std::string_view::npos;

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

std::string_view BoundaryOf(std::string_view parameters) {
    if (!SkipPast(parameters, "boundary="))
        return {};
    std::string_view boundary = parameters.substr(0, parameters.find(';'));
    // RFC 2046 section 5.1.1: the value may be a quoted string, and its quotes are no part of the boundary.
    if (boundary.size() >= 2 && boundary.starts_with('"') && boundary.ends_with('"'))
        boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

Status SelectSdpPart(std::string_view& body, std::string_view boundary) {
    constexpr std::string_view kSdpType = " application/sdp";
    do {
        if (!SkipPast(body, boundary) || !SkipPast(body, "\nContent-Type:"))
            return Status::InvalidSdp;
    } while (!body.starts_with(kSdpType));
    body.remove_prefix(kSdpType.size());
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
    if (contentType == "application" && contentSubtype == "sdp")
        return Status::Success;
    if (contentType != "multipart" || contentSubtype != "mixed")
        return Status::Unknown;
    const std::string_view boundary = BoundaryOf(contentParameters);
    return boundary.empty() ? Status::Unknown : SelectSdpPart(body, boundary);
}

}  // namespace zelmo::stack::sdp
