#pragma once

#include <string>

namespace zelmo::stack {

/// The result of a stack function. Hosts see the numbers in log lines, so they never change.
enum class Status : int {
    Success = 0,

    Unknown = 70001,
    Pending = 70002,
    InvalidArgument = 70004,
    NotFound = 70006,
    TimedOut = 70009,
    TooMany = 70010,
    Busy = 70011,
    InvalidOperation = 70013,
    Cancelled = 70014,
    TooBig = 70017,
    CannotResolve = 70018,

    // System errors are 120000 plus their Winsock number: StatusFromErrno gives more than are named here.
    WouldBlock = 130035,
    AddressInUse = 130048,
    AddressNotAvailable = 130049,
    NetworkDown = 130050,
    NetworkUnreachable = 130051,
    NoBufferSpace = 130055,

    SipNotRequest = 171021,
    SipInvalidUri = 171039,
    SipInvalidAuthScheme = 171104,
    SipNoAuthorization = 171106,
    SipAccountNotFound = 171107,
    SipInvalidDigest = 171110,
    SipStaleNonce = 171112,

    InvalidSdp = 220020,
    SdpInvalidOrigin = 220022,
    SdpInvalidConnection = 220025,
    SdpMissingConnection = 220026,
    SdpMissingRtpMap = 220030,
    SdpNoFormat = 220032,
    SdpInvalidPayloadType = 220033,
    CodecNotSupported = 220080,
    NoRemoteTelephoneEvents = 220107,
    InvalidDtmfDigit = 220126,

    AudioDeviceError = 420002,
    NoAudioSystem = 420003,
    NoDefaultAudioDevice = 420006,
};

constexpr int ToNumber(Status status) {
    return static_cast<int>(status);
}

constexpr int kFirstSystemStatus = 120000;

/// kFirstSystemStatus plus the error's Winsock number, or plus the error itself where Winsock has none. Running out
/// of descriptors is TooMany.
Status StatusFromErrno(int error);

/// A short text for log lines and exceptions.
std::string Describe(Status status);

}  // namespace zelmo::stack
