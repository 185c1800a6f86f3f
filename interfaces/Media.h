// Media terms: the sources and sinks of audio, joined by one-way connections.
//
// A "media callback" comes while its thread holds the media lock for reading, and holds up audio until it returns.
// From it a host may call any method of a call or registration and release anything. Methods that change the media
// graph (creating, connecting, changing or destroying terms, LockMedia) fail there with E_FAIL, as HandleEvents does.
// A file or text-to-speech player, which starts later, can be created there, but not connected.
#pragma once

#include "Bstr.h"
#include "Com.h"
#include "Sdp.h"

namespace Zelmo_SIP {

/// RTP payload types.
namespace PayloadType {
inline constexpr int None = -1;  ///< no restriction or preference
inline constexpr int Pcmu = 0;
inline constexpr int G723 = 4;
inline constexpr int Pcma = 8;
inline constexpr int G729 = 18;
}  // namespace PayloadType

/// The directions of an RTP term; also the bits of a direction mask.
namespace MediaDirection {
inline constexpr int None = 0;
inline constexpr int Send = 1;
inline constexpr int Receive = 2;
inline constexpr int SendReceive = 3;
}  // namespace MediaDirection

/// What a connection carries.
namespace Connection {
inline constexpr VARIANT_BOOL Rx = VARIANT_TRUE;   ///< what the source gets from outside: a peer's voice, a file
inline constexpr VARIANT_BOOL Tx = VARIANT_FALSE;  ///< what the source sends out
}  // namespace Connection

/// What every term can do. A term with several sources hears their mix.
struct ILocalMediaTerm : IUnknown {
    static constexpr IID kIid{0xFF514DD9, 0x8EC6, 0x44ED, {0x9F, 0x9C, 0xCA, 0xC0, 0x76, 0xDC, 0xA7, 0xE0}};

    /// Stops the term for good and drops its connections. Call it, once, before the last Release.
    virtual HRESULT Destroy() = 0;
    /// Lets the destination hear this term; rx is Connection::Rx or Connection::Tx.
    virtual HRESULT CreateConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) = 0;
    /// Removes that connection, if it exists.
    virtual HRESULT DestroyConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) = 0;
    /// Gives the address by which other terms find this one.
    virtual HRESULT GetPointer(long* address) = 0;
    /// Gives the term's name.
    virtual HRESULT get_name(BSTR* name) = 0;
    /// Removes every connection from and to this term.
    virtual HRESULT DestroyAllConnections() = 0;
};

/// The audio of one call. Ask it for ILocalMediaTerm to connect and destroy it.
struct ILocalRTPTerm : IUnknown {
    static constexpr IID kIid{0x821F1808, 0x396A, 0x45A8, {0x97, 0xA1, 0x20, 0xB9, 0x11, 0x61, 0x9A, 0x21}};

    /// Describes the running session; before there is one, gives the term's offer.
    virtual HRESULT GetMediaSessionDescription(ISessionDescription** description) = 0;
    /// Describes the running session with another payload type, to be offered; changes nothing.
    virtual HRESULT ModifyMediaSessionDescription(long payloadType, ISessionDescription** description) = 0;
    /// Gives the running session's payload type.
    virtual HRESULT get_PayloadType(long* payloadType) = 0;
    /// Starts or changes the session as the remote offer or answer says. An echo tail of 0 means no echo canceller.
    virtual HRESULT SetRemoteSDP(ISessionDescription* remote, long directionMask, long ecTailMs, long ecLatencyMs) = 0;
    /// Gives the milliseconds since audio last came or the session last changed.
    virtual HRESULT get_MediaSessionAge(long* milliseconds) = 0;
    /// Sends up to 9 of the digits 0-9, A-D, * and # as telephone events.
    virtual HRESULT SendRFC2833Digit(BSTR digits) = 0;
    /// Tells whether the remote party takes telephone events.
    virtual HRESULT get_CanSendDTMFWithRFC2833(VARIANT_BOOL* can) = 0;
    /// Gives the session's MediaDirection; None without a session.
    virtual HRESULT get_direction(long* direction) = 0;
    /// Sets the MediaDirection of the session, or of the next offer.
    virtual HRESULT put_direction(long direction) = 0;
    /// Changes the pitch of received or sent G.711 audio; a factor above 1, at most 3, lowers it.
    virtual HRESULT CreateVoiceProcessor(VARIANT_BOOL received, double factor) = 0;
    /// Leaves the pitch alone again.
    virtual HRESULT DestroyVoiceProcessor() = 0;
};

/// The computer's sound card. Ask it for ILocalMediaTerm to connect and destroy it.
struct ILocalAudioDevice : IUnknown {
    static constexpr IID kIid{0x04CFB875, 0x0C78, 0x4ECE, {0xA6, 0x1E, 0xC3, 0x35, 0xA2, 0xD2, 0xBE, 0x05}};

    /// Gives the factor applied to what is played.
    virtual HRESULT get_gain(double* gain) = 0;
    /// Sets that factor.
    virtual HRESULT put_gain(double gain) = 0;
};

/// Sends impulses and correlates them with what comes back. Ask it for ILocalMediaTerm to connect and destroy it.
struct IEchoChannelTester : IUnknown {
    static constexpr IID kIid{0xADFB8A3B, 0xC2C0, 0x474D, {0xA5, 0x4D, 0x83, 0x74, 0x93, 0xDA, 0xEC, 0x8E}};

    /// Gives the address of the curve, GetLength floats with lag 0 last. Read it under LockMedia.
    virtual HRESULT GetCorrelation(long* address) = 0;
    /// Gives the number of values in the curve, one for each sample of lag.
    virtual HRESULT GetLength(long* length) = 0;
    /// Sets the curve to zero.
    virtual HRESULT Reset() = 0;
};

/// Plays back what it hears; while it hears nothing, it stands still and repeats its last frame. Ask it for
/// ILocalMediaTerm to connect and destroy it.
struct IDelayChannel : IUnknown {
    static constexpr IID kIid{0xA089B6D3, 0x65FC, 0x4FB4, {0xBB, 0xE4, 0x4A, 0x52, 0xEB, 0xFF, 0x38, 0x52}};

    /// Gives the delay.
    virtual HRESULT get_delay(long* milliseconds) = 0;
    /// Sets the delay, at most 10000.
    virtual HRESULT put_delay(long milliseconds) = 0;
    /// Gives the factor applied to the audio.
    virtual HRESULT get_gain(double* gain) = 0;
    /// Sets that factor.
    virtual HRESULT put_gain(double gain) = 0;
};

/// Relays datagrams between two remote parties, each of which sends to a local address and port of its own.
struct IUdpProxy : IUnknown {
    static constexpr IID kIid{0xCBBA8FB7, 0xD3DC, 0x4E6F, {0xB6, 0x5E, 0xB1, 0xAE, 0x90, 0xBB, 0x82, 0x81}};

    /// Names party 1, and gives where it is to send.
    virtual HRESULT Connect1(BSTR address, long port, BSTR* localAddress, long* localPort) = 0;
    /// Gives where party 2 is to send, before its port is known.
    virtual HRESULT BeginConnect2(BSTR address, BSTR* localAddress, long* localPort) = 0;
    /// Names party 2; from now on datagrams flow.
    virtual HRESULT EndConnect2(BSTR address, long port) = 0;
    /// Stops relaying and gives the ports back.
    virtual HRESULT Destroy() = 0;
};

/// The host's handler of a player or a text-to-speech player.
struct IPlayerEventHandler : IDispatch {
    /// All has been played. From a file or memory player this is a media callback. From text-to-speech it comes on the
    /// voice's thread, up to half a second early, and may call any method but the gateway's Destroy.
    virtual HRESULT OnEndOfFile() = 0;
    /// Nothing more will be played. Comes on a worker thread or the voice's, and may call any method but the gateway's
    /// Destroy.
    virtual HRESULT OnError(BSTR text) = 0;
    /// The voice has reached a viseme. Comes on the voice's thread, and may call any method but the gateway's Destroy.
    virtual HRESULT OnTtsNotification(BSTR xml) = 0;
};

/// The host's handler of an RTP term. Both are media callbacks, on a media receiver thread.
struct IRFC2833EventHandler : IUnknown {
    /// The remote party has keyed a digit.
    virtual HRESULT OnReceivedDigit(BSTR digit) = 0;
    /// The session's first audio packet has come, from this source.
    virtual HRESULT OnReceivedFirstRtpPacket(BSTR address, long port) = 0;
};

/// The host's handler of a speech recognizer.
struct ISpeechRecognizerEventHandler : IUnknown {
    /// A command was spoken. A media callback, on a media thread.
    virtual HRESULT OnRecognizedCommand(BSTR command) = 0;
};

}  // namespace Zelmo_SIP
