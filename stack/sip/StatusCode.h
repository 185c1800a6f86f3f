// The SIP status codes that the gateway sends or acts on.
#pragma once

namespace zelmo::stack::sip {

enum StatusCode : int {
    kTrying = 100,
    kOk = 200,
    kMovedTemporarily = 302,
    kBadRequest = 400,
    kUnauthorized = 401,
    kForbidden = 403,
    kMethodNotAllowed = 405,
    kProxyAuthenticationRequired = 407,
    kRequestTimeout = 408,
    kNotAcceptable = 406,
    kUnsupportedMediaType = 415,
    kUnsupportedUriScheme = 416,
    kBadExtension = 420,
    kSessionIntervalTooSmall = 422,
    kIntervalTooBrief = 423,
    kCallDoesNotExist = 481,
    kLoopDetected = 482,
    kRequestTerminated = 487,
    kNotAcceptableHere = 488,
    kBadEvent = 489,
    kRequestPending = 491,
    kServerInternalError = 500,
    kNotImplemented = 501,
    kServiceUnavailable = 503,
    kVersionNotSupported = 505,
    kDecline = 603,
};

constexpr bool IsProvisional(long code) {
    return code >= 100 && code < 200;
}

constexpr bool IsSuccess(long code) {
    return code >= 200 && code < 300;
}

/// A redirection or an error.
constexpr bool IsFailure(long code) {
    return code >= 300 && code < 700;
}

constexpr bool IsFinal(long code) {
    return IsSuccess(code) || IsFailure(code);
}

constexpr bool IsStatusCode(long code) {
    return IsProvisional(code) || IsFinal(code);
}

/// The other side does not take the request's method there, or at all (RFC 3261 sections 21.4.6 and 21.5.2).
constexpr bool RefusesMethod(long code) {
    return code == kMethodNotAllowed || code == kNotImplemented;
}

constexpr bool IsChallenge(long code) {
    return code == kUnauthorized || code == kProxyAuthenticationRequired;
}

}  // namespace zelmo::stack::sip
