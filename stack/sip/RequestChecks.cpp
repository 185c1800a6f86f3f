#include "stack/sip/RequestChecks.h"

#include <algorithm>

#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

/// A tel URI reaches a gateway as readily as a sip URI; the Request-URI is never read beyond its scheme.
constexpr std::string_view kTakenSchemes[] = {"sip", "sips", "tel"};

/// The methods of RFC 3261 and of the extensions registered for SIP.
constexpr std::string_view kSipMethods[] = {"ACK",     "BYE",   "CANCEL",  "INFO",  "INVITE",   "MESSAGE",   "NOTIFY",
                                            "OPTIONS", "PRACK", "PUBLISH", "REFER", "REGISTER", "SUBSCRIBE", "UPDATE"};

std::string UnsupportedOptions(const Endpoint& endpoint, const Message& request) {
    std::string options;
    for (const std::string& option : request.FindItems("Require")) {
        if (!endpoint.HasCapability("Supported", option))
            options.append(options.empty() ? "" : ",").append(option);
    }
    return options;
}

/// Whether a media range of Accept, such as "application/*;q=0.5", takes the type.
bool Takes(std::string_view range, const MediaType& type) {
    const MediaType taken = MediaType::Parse(range);
    const auto quality = TokenWithParameters::Parse(taken.parameters).parameters.Find("q");
    // A quality of 0 refuses the type (RFC 2616 section 14.1).
    if (quality && std::ranges::all_of(*quality, [](char c) { return c == '0' || c == '.'; }))
        return false;
    return (taken.type == "*" || EqualsIgnoringCase(taken.type, type.type)) &&
           (taken.subtype == "*" || EqualsIgnoringCase(taken.subtype, type.subtype));
}

}  // namespace

Message ResponseWith(const Message& request, int code, std::string_view name, std::string_view value) {
    Message response = request.CreateResponse(code);
    response.Add(name, value);
    return response;
}

std::optional<Message> CheckMethod(const Endpoint& endpoint, const Message& request) {
    const std::string& method = request.Method();
    if (endpoint.HasCapability("Allow", method))
        return std::nullopt;
    // Method names are case-sensitive (RFC 3261 section 7.1).
    if (std::ranges::find(kSipMethods, method) == std::end(kSipMethods))
        return request.CreateResponse(kNotImplemented);
    Message refusal = request.CreateResponse(kMethodNotAllowed);
    for (const Header& header : endpoint.Capabilities()) {
        if (header.Is("Allow"))
            refusal.Add(header.name, header.value);
    }
    return refusal;
}

std::optional<Message> Inspect(const Endpoint& endpoint, const Message& request) {
    const std::string& scheme = request.RequestUri().Scheme();
    if (std::ranges::none_of(kTakenSchemes, [&](std::string_view taken) { return EqualsIgnoringCase(scheme, taken); }))
        return request.CreateResponse(kUnsupportedUriScheme);
    // A CANCEL and an ACK are never refused for what their INVITE asked (RFC 3261 section 8.2.2.3).
    if (request.Method() == "CANCEL" || request.Method() == "ACK")
        return std::nullopt;
    if (const std::string options = UnsupportedOptions(endpoint, request); !options.empty())
        return ResponseWith(request, kBadExtension, "Unsupported", options);
    return std::nullopt;
}

std::optional<Message> CheckBodyType(const Message& request, std::initializer_list<std::string_view> types) {
    const MediaType content = request.ContentType();
    if (request.Body().empty() || std::ranges::any_of(types, [&](std::string_view type) {
            const MediaType taken = MediaType::Parse(type);
            return content.Is(taken.type, taken.subtype);
        }))
        return std::nullopt;
    std::string accepted;
    for (const std::string_view type : types)
        accepted.append(accepted.empty() ? "" : ", ").append(type);
    return ResponseWith(request, kUnsupportedMediaType, "Accept", accepted);
}

std::optional<Message> RefuseUnsubscribed(const Message& request) {
    if (request.Method() != "SUBSCRIBE" && request.Method() != "NOTIFY")
        return std::nullopt;
    const std::string package = TokenWithParameters::Parse(request.Find("Event").value_or("")).token;
    if (request.Method() == "SUBSCRIBE" && !EqualsIgnoringCase(package, kReferPackage))
        return ResponseWith(request, kBadEvent, "Allow-Events", kReferPackage);
    return request.CreateResponse(kCallDoesNotExist, "Subscription Does Not Exist");
}

std::optional<Message> CheckAccept(const Message& request, std::string_view type) {
    // Without Accept, application/sdp is taken; an empty one takes nothing.
    if (!request.Find("Accept"))
        return std::nullopt;
    const MediaType answered = MediaType::Parse(type);
    const auto ranges = request.FindItems("Accept");
    if (std::ranges::any_of(ranges, [&](const std::string& range) { return Takes(range, answered); }))
        return std::nullopt;
    return request.CreateResponse(kNotAcceptable);
}

}  // namespace zelmo::stack::sip
