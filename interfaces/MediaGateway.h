// The gateway object, and with it all that a host of libZelmo.SIP.unmanaged.so includes.
//
// Any thread may call any method. A method that fails returns E_FAIL, writes the reason to the host's log (to
// standard error while no gateway is created) and leaves its out arguments alone. Pass null where it says "ignored".
#pragma once

#include "Bstr.h"
#include "Calls.h"
#include "Com.h"
#include "Logging.h"
#include "Media.h"
#include "Registration.h"
#include "Sdp.h"
#include "Settings.h"

namespace Zelmo_SIP {

/// The host's handler of the gateway as a whole.
struct IMediaGatewayCallback : IDispatch {
    /// A call has come in; keep it by adding a reference to the agent. Return S_OK, a manager and settings, and if
    /// wanted the SDP agent that gets the caller's offer. Return a name too: states are reported only to a named
    /// call, so the manager of one without a name hears of none, not even of its end, and the log warns of it once.
    /// Comes on the signalization thread, and may call any method but Destroy.
    virtual HRESULT OnCreatedSession_UAS(ISIPUserAgent* agent, ISDPAgent* remoteSdpAgent, BSTR from, BSTR to,
                                         BSTR contact, IMessageHeaders* headers, BSTR authenticatedUser,
                                         ISIPUAManager** manager, ISDPAgent** localSdpAgent, ISettings** settings,
                                         BSTR* name) = 0;
    /// Never called.
    virtual HRESULT Reserved8() { return E_NOTIMPL; }
    /// Traces a SIP message and its source. Comes on the signalization thread, and must not call into the gateway.
    virtual HRESULT OnReceivedSipMessage(BSTR text, BSTR info, BSTR address, long port) = 0;
    /// Traces a SIP message and its destination. Comes on the sending thread, and must not call into the gateway.
    virtual HRESULT OnTransmittedSipMessage(BSTR text, BSTR info, BSTR address, long port) = 0;
    /// Takes a record of any level; objectName may be null. Comes on any thread, and must not call into the gateway.
    virtual HRESULT WriteLog(LogModule module, BSTR objectName, BSTR text, LogLevel level) = 0;
    /// Verbose asks for the long form of the 10-second report. Comes on the signalization thread, and must not call
    /// into the gateway.
    virtual HRESULT GetLogLevel(LogModule module, LogLevel* level) = 0;
};

struct IMediaGateway : IUnknown {
    static constexpr IID kIid{0x7C4F06EE, 0xF768, 0x41D7, {0x94, 0x3C, 0xB2, 0x23, 0xE1, 0x47, 0x32, 0x4C}};

    /// Starts the gateway; one can run in a process. With a server, which may be null, it is a registrar too. A SIP
    /// port that is taken is tried again every 200 ms, 51 times, so that the failure comes after some 10 s.
    virtual HRESULT Create(IMediaGatewayCallback* mgc, ISettings* settings, IRegisterAuthServer* server,
                           void* ignored) = 0;
    /// Starts the gateway without a server and opens the sound card; *device is null when there is one already.
    /// Without a sound card this succeeds too, with a device that stays silent.
    virtual HRESULT CreateWithLocalAudioDevice(IMediaGatewayCallback* mgc, ISettings* settings, void* ignored,
                                               ILocalAudioDevice** device) = 0;
    /// Stops the gateway and gives the library's load address. Fails inside a callback and under LockMedia.
    virtual HRESULT Destroy(long* moduleHandle) = 0;
    /// Handles SIP messages, timers and tasks for at most the given time, and returns S_OK whether anything came or
    /// not; E_FAIL before Create, once Destroy has begun and from a media callback. The thread that calls this in a
    /// loop is the signalization thread; when it stops doing so, or a callback from it does not return, the watchdog
    /// ends the process.
    virtual HRESULT HandleEvents(long timeoutMs, void* ignored1, void* ignored2) = 0;
    /// Holds all audio still, so that several changes take effect in the same tick. Calls may nest.
    virtual HRESULT LockMedia(BSTR who) = 0;
    /// Undoes one LockMedia of this thread.
    virtual HRESULT UnlockMedia(BSTR who) = 0;
    /// Reads the stack's log level from the settings again, and logs the length of the recorder queue.
    virtual HRESULT LoadProfile() = 0;
    /// Announces a host thread. Every thread may call in without it.
    virtual HRESULT RegisterThread() = 0;

    /// Places a call, and returns once the INVITE has been sent. The arguments, of which those marked null may be:
    /// - name: the call's name in the log. The manager of a named call hears of its states, and this one always is.
    /// - manager: hears of the call's states and requests, until the call has ended or EndSession.
    /// - settings: the call's own; kept for as long as the call.
    /// - localSdpAgent, or null: gets the remote party's later offers, as in a re-INVITE. Without it a changed offer
    ///   is refused with 488.
    /// - offer, or null: the SDP of the INVITE, which an RTP term's GetMediaSessionDescription gives. Without it the
    ///   INVITE has no SDP, and an offer in the response is not taken.
    /// - offerer, null only without an offer: gets the answer to the offer, or its refusal.
    /// - localUri, or null: the From header's URI; null takes the local contact.
    /// - localUser, or null: the user part of the local contact, "sip:localUser@address:port", which is the Contact
    ///   header and, without localUri, the From header too. Null or empty gives "sip:address:port".
    /// - remoteUri: the To header's URI: whom the call is for, as the callee and the proxies on the way see it.
    /// - targetUri: the request URI, to whose host and port the INVITE goes. It is often remoteUri itself, or the
    ///   contact at which the callee is registered.
    /// - remoteHost: the address or host name that the call goes to, as a rule that of targetUri. The local address
    ///   that faces it is the one announced in the local contact, unless the PublicAddress setting or STUN gives one.
    /// - user, password, realm, or null: digest credentials, used when both user and password are given, against a
    ///   challenge of the realm named or, for a null realm, of any.
    /// - headers, or null: extra headers for the INVITE.
    /// - remoteSdpAgent: receives the call's own ISDPAgent, through which the host offers anew, as with a re-INVITE
    ///   that holds the call. It is the agent's; release it too.
    /// - agent: receives the call. Releasing it does not hang up.
    virtual HRESULT CreateInviteSessionUAC(BSTR name, ISIPUAManager* manager, ISettings* settings,
                                           ISDPAgent* localSdpAgent, ISessionDescription* offer, ISDPOfferer* offerer,
                                           BSTR localUri, BSTR localUser, BSTR remoteUri, BSTR targetUri,
                                           BSTR remoteHost, BSTR user, BSTR password, BSTR realm,
                                           IMessageHeaders* headers, ISDPAgent** remoteSdpAgent,
                                           ISIPUserAgent** agent) = 0;
    /// Registers toUri for `expires` seconds; a refreshInterval of 0 refreshes shortly before the end. The credentials
    /// and the name may be null. Can return E_TARGET_NOT_RESOLVED.
    virtual HRESULT BeginRegisterUAC(IRegisterClientEventHandler* handler, void* ignored, BSTR serverUri,
                                     BSTR serverAddress, BSTR toUri, long expires, long refreshInterval, BSTR password,
                                     BSTR user, BSTR realm, BSTR name, IRegisterClient** client) = 0;

    /// Plays a WAV file that is already encoded for the payload type, as A-law at 8000 Hz in one channel is for
    /// PayloadType::Pcma: the player never converts, though what it is connected to may. The file is the first there
    /// is of path.PCMA (or .PCMU, .G723, .G729), path and path.wav, and is opened after this has returned: OnError
    /// tells of one that is missing or not of that format, and the log says beside it what the file holds. A
    /// repeatCount of n plays it n times, and 0 once, as 1 does.
    virtual HRESULT CreateLocalPlayer(BSTR name, void* ignored, BSTR path, long payloadType, long repeatCount,
                                      IPlayerEventHandler* handler, ILocalMediaTerm** term) = 0;
    /// Speaks a text, with the default voice when the one named is null or unknown. Its first sentence is a phrase of
    /// its own, so that it is heard soon. Destroy, or the last Release, silences the voice within 50 ms of audio, or
    /// once it has planned the phrase at hand, and it costs nothing after that.
    virtual HRESULT CreateLocalTtsPlayer(BSTR name, void* ignored, BSTR text, BSTR voice, IPlayerEventHandler* handler,
                                         ILocalMediaTerm** term) = 0;
    /// Plays a copy of a WAV image in A-law at 8000 Hz in one channel, and fails for any other; fileName only names
    /// it in the log. repeatCount is as for CreateLocalPlayer.
    virtual HRESULT CreateLocalMemoryPlayer(BSTR name, void* ignored, SAFEARRAY* wavFileData, BSTR fileName,
                                            long repeatCount, IPlayerEventHandler* handler, ILocalMediaTerm** term) = 0;
    /// Records into an A-law WAV file, which is completed shortly after the last Release. The folders of the path are
    /// made when missing. The file is opened after this has returned S_OK, so one that cannot be opened shows only in
    /// the log, as a warning and the system's reason; the recorder then drops what it hears. It writes only what its
    /// sources deliver: from a call, the caller's audio as its packets come, so that the recording ends where they
    /// stopped, and time without packets, lost ones among them, is left out rather than written as silence.
    virtual HRESULT CreateLocalRecorderWAVPCMA(BSTR name, void* ignored, BSTR path, ILocalMediaTerm** term) = 0;
    /// Listens for commands. The engine parameter lists them, separated by commas, in at most 31 bytes.
    virtual HRESULT CreateLocalSpeechRecognizer(BSTR name, void* ignored, BSTR engineParameter, BSTR description,
                                                ISpeechRecognizerEventHandler* handler, ILocalMediaTerm** term) = 0;
    /// Makes an RTP term that will offer, on the interface that faces remoteAddress. The handler may be null, and
    /// either payload type PayloadType::None.
    virtual HRESULT BeginCreateLocalRTPTermOnLocalSDPOffer(BSTR name, ISettings* settings,
                                                           IRFC2833EventHandler* handler, BSTR remoteAddress,
                                                           long onlyPayloadType, long firstPayloadType,
                                                           ILocalRTPTerm** term) = 0;
    /// Makes an RTP term that answers the offer and runs at once. Can return E_TOO_MANY_SOCKETS.
    virtual HRESULT CreateLocalRTPTermOnRemoteSDPOffer(BSTR name, ISettings* settings, IRFC2833EventHandler* handler,
                                                       ISessionDescription* offer, long directionMask, long ecTailMs,
                                                       long ecLatencyMs, long onlyPayloadType, long firstPayloadType,
                                                       ILocalRTPTerm** term) = 0;
    /// Makes an RTP term that talks to a fixed address, without SDP.
    virtual HRESULT CreateLocalRTPTermForHeadset(BSTR name, ISettings* settings, BSTR remoteAddress, long remotePort,
                                                 long payloadType, void* ignored1, void* ignored2,
                                                 ILocalRTPTerm** term) = 0;
    /// Makes a term that finds echoes up to bufferLength ms late; each run moves its curve 1/smoothing of the way.
    virtual HRESULT CreateEchoChannelTester(BSTR name, long bufferLength, float smoothing,
                                            IEchoChannelTester** tester) = 0;
    /// Makes a term that plays back what it hears.
    virtual HRESULT CreateDelayChannel(BSTR name, IDelayChannel** channel) = 0;
    /// Makes a UDP relay.
    virtual HRESULT CreateUdpProxy(BSTR name, IUdpProxy** proxy) = 0;

    /// For tests: drops every outgoing SIP packet.
    virtual HRESULT SetSipTransportDisabled(VARIANT_BOOL disabled) = 0;
    /// For tests: drops this share, 0 to 1, of the outgoing SIP packets.
    virtual HRESULT SetSipPacketLossProbability(double probability) = 0;
    /// For tests: drops this share, 0 to 1, of the outgoing RTP packets.
    virtual HRESULT SetMediaPacketLossProbability(double probability) = 0;
    /// Gives HTML tables of the media threads, connections and terms. Fails under LockMedia.
    virtual HRESULT GetStatusHtml(BSTR* html) = 0;
    /// Gives 10.
    virtual HRESULT GetVersion(long* version) = 0;
};

}  // namespace Zelmo_SIP

/// The library's only export: a gateway object with one reference, not yet started.
extern "C" __attribute__((visibility("default"))) Zelmo_SIP::HRESULT CreateMediaGateway(
    Zelmo_SIP::IMediaGateway** gateway);
