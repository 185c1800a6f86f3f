#include "stack/Status.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace zelmo::stack {
namespace {

constexpr int kFirstWinsockNumber = 10000;

constexpr std::pair<int, int> kWinsockNumbers[] = {
    {EINTR, 10004},       {EBADF, 10009},        {EACCES, 10013},       {EPERM, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},      {EAGAIN, 10035},       {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {ENOPROTOOPT, 10042}, {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},    {ENETUNREACH, 10051},  {ECONNRESET, 10054},   {ENOBUFS, 10055},      {ENOMEM, 10055},
    {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

constexpr std::pair<Status, const char*> kDescriptions[] = {
    {Status::Success, "Success"},
    {Status::Unknown, "Unknown error"},
    {Status::Pending, "Operation is pending"},
    {Status::InvalidArgument, "Invalid argument"},
    {Status::NotFound, "Not found"},
    {Status::TimedOut, "Timed out"},
    {Status::TooMany, "Too many objects or open descriptors"},
    {Status::Busy, "Object is busy"},
    {Status::InvalidOperation, "Invalid operation"},
    {Status::Cancelled, "Cancelled"},
    {Status::TooBig, "Too big"},
    {Status::CannotResolve, "Host name does not resolve"},

    {Status::SipNotRequest, "SIP message is not a request"},
    {Status::SipInvalidUri, "Invalid SIP URI"},
    {Status::SipInvalidAuthScheme, "Unsupported authorization scheme"},
    {Status::SipNoAuthorization, "No authorization for this realm"},
    {Status::SipAccountNotFound, "Account not found"},
    {Status::SipInvalidDigest, "Wrong digest response"},
    {Status::SipStaleNonce, "Nonce is not one of ours or has expired"},

    {Status::InvalidSdp, "Invalid SDP"},
    {Status::SdpInvalidOrigin, "Invalid origin line in SDP"},
    {Status::SdpInvalidConnection, "Invalid connection line in SDP"},
    {Status::SdpMissingConnection, "SDP stream has no connection line"},
    {Status::SdpMissingRtpMap, "Dynamic payload type without rtpmap in SDP"},
    {Status::SdpNoFormat, "SDP stream has no format"},
    {Status::SdpInvalidPayloadType, "Invalid payload type in SDP"},
    {Status::CodecNotSupported, "Codec is not supported"},
    {Status::NoRemoteTelephoneEvents, "The remote party takes no telephone events"},
    {Status::InvalidDtmfDigit, "Invalid DTMF digit"},

    {Status::AudioDeviceError, "Error from the audio device"},
    {Status::NoAudioSystem, "The PortAudio library is not installed"},
    {Status::NoDefaultAudioDevice, "No default audio device"},
};

int ErrnoFromSystemNumber(int number) {
    for (const auto& [error, winsockNumber] : kWinsockNumbers) {
        if (winsockNumber == number)
            return error;
    }
    return number;
}

int SystemErrorNumber(int error) {
    for (const auto& [known, winsockNumber] : kWinsockNumbers) {
        if (known == error)
            return winsockNumber;
    }
    return error;
}

}  // namespace

Status StatusFromErrno(int error) {
    if (error == EMFILE || error == ENFILE)
        return Status::TooMany;
    return static_cast<Status>(kFirstSystemStatus + SystemErrorNumber(error));
}

std::string Describe(Status status) {
    for (const auto& [known, description] : kDescriptions) {
        if (known == status)
            return description;
    }
    const int error = ErrnoFromSystemNumber(ToNumber(status) - kFirstSystemStatus);
    if (error > 0 && error < kFirstWinsockNumber)
        return std::generic_category().message(error);
    return "Error " + std::to_string(ToNumber(status));
}

}  // namespace zelmo::stack
