#pragma once

#include "Bstr.h"
#include "Com.h"

namespace Zelmo_SIP {

/// The settings that the gateway asks for, each with its default. Those marked "term" are asked of the settings
/// given to an RTP term's factory, all others of those given to Create. Those marked "text" are strings.
enum class Setting : long {
    SipPort = 17,                     ///< 5060; 0 picks a random port from 6000 up
    SignalizationWatchdogMs = 31,     ///< 30000: the process ends when HandleEvents is not called for so long
    MediaWatchdogMs = 32,             ///< 30000: the same for the media threads
    ReceiverWatchdogMs = 33,          ///< 30000: the same for the media receiver threads
    Authorization = 60,               ///< 0; otherwise INVITE and REGISTER need digest credentials
    InviteFromMustMatchUser = 61,     ///< 1: an INVITE's From user must be the authenticated user
    RegisterToMustMatchUser = 62,     ///< 1: a REGISTER's To user must be the authenticated user
    DigestRealm = 63,                 ///< text, "*"
    JitterBufferMaxMs = 65,           ///< term, 80
    JitterBufferInitialMs = 66,       ///< term, 10
    JitterBufferMinPrefetchMs = 67,   ///< term, 10
    JitterBufferMaxPrefetchMs = 68,   ///< term, 20
    MediaThreads = 71,                ///< 4; at most 64, and below 1 one
    WorkerThreads = 72,               ///< 4; below 1 one
    StackLogLevel = 73,               ///< 3; applied by LoadProfile
    PreparedMediaTransports = 74,     ///< 4 for each local interface
    FirstRtpPort = 75,                ///< 16000
    MaxMediaTransports = 76,          ///< 3000 for each local interface
    SendSilenceWhenIdle = 77,         ///< 1: an RTP term that nothing feeds sends silent frames
    ReceiverThreads = 78,             ///< 4; below 1 one
    RtpSendBufferBytes = 79,          ///< 1048576; 0 leaves the system's size
    TelephoneEventPayloadType = 80,   ///< term, 101
    EchoCancellerRecording = 81,      ///< 0; otherwise echo cancellers record WAV files for debugging
    EchoCancellerFolder = 82,         ///< text, "c:\debug_media": where those files go
    PreferredInterface = 83,          ///< text, "": the address of the default local interface
    PublicAddress = 84,               ///< text, none: the address to announce in Contact and SDP
    StunServer = 85,                  ///< text, none: the host to ask for the public address
    StunPort = 86,                    ///< 3478
    SymmetricSip = 104,               ///< 0; otherwise Contact and Record-Route are rewritten to a packet's source
    AudioDevicePlaybackBuffer = 105,  ///< 50, in units of 8 ms
    AudioDeviceCaptureBuffer = 106,   ///< 50, in units of 8 ms
};

/// The host's settings. Called on any thread, possibly under a lock of the gateway: do not call back into it.
struct ISettings : IDispatch {
    /// *value holds the default already; the result is ignored.
    virtual HRESULT GetIntSettingsValue(Setting id, long defaultValue, long* value) = 0;
    /// Stores a new string, or leaves *value null for an absent setting. A failure fails whatever needed the setting.
    virtual HRESULT GetStringSettingsValue(Setting id, BSTR* value) = 0;
};

}  // namespace Zelmo_SIP
