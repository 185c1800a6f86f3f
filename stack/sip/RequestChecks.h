// What a user agent checks in every request before it acts on it (RFC 3261 section 8.2). Each check gives the response
// that refuses the request, or nothing when the request passes.
#pragma once

#include <initializer_list>

#include "stack/sip/Endpoint.h"

namespace zelmo::stack::sip {

/// The one event package that we serve, that of transfers (RFC 3515).
constexpr std::string_view kReferPackage = "refer";

/// A response to the request with one header more.
Message ResponseWith(const Message& request, int code, std::string_view name, std::string_view value);

/// RFC 3261 section 8.2.1: 501 for a method that SIP does not define, and 405 with our Allow for one that it does but
/// that the endpoint does not take.
std::optional<Message> CheckMethod(const Endpoint& endpoint, const Message& request);

/// The checks that every request passes once its method is known to be handled, in the order of RFC 3261 section
/// 8.2.2: a Request-URI of a scheme that we do not take gets 416, and an extension in Require that Supported does not
/// list gets 420 with Unsupported.
std::optional<Message> Inspect(const Endpoint& endpoint, const Message& request);

/// 415 with Accept, unless the body is empty or of one of the types, each written as "type/subtype" (RFC 3261 section
/// 8.2.3).
std::optional<Message> CheckBodyType(const Message& request, std::initializer_list<std::string_view> types);

/// 406 unless the request's Accept lets the response carry a body of this type (RFC 3261 section 20.1).
std::optional<Message> CheckAccept(const Message& request, std::string_view type);

/// The answer to a SUBSCRIBE or a NOTIFY that no subscription of ours takes: 489 with Allow-Events for a package that
/// we do not serve (RFC 6665 section 4.2.1.1), else 481, since a transfer's subscription begins only with its REFER
/// (RFC 6665 section 4.1.3, RFC 3515). Nothing for other methods.
std::optional<Message> RefuseUnsubscribed(const Message& request);

}  // namespace zelmo::stack::sip
