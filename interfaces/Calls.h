// Calls and their transfer. The host's callbacks here come on the signalization thread, inside HandleEvents, with no
// lock held: they may call any method of any object, but not the gateway's Destroy.
#pragma once

#include "Bstr.h"
#include "Com.h"
#include "Sdp.h"

namespace Zelmo_SIP {

enum class CallState : long {
    Null = 0,          ///< never reported
    Calling = 1,       ///< never reported
    Incoming = 2,      ///< never reported
    Early = 3,         ///< a provisional response was sent or received
    Connecting = 4,    ///< a 2xx was sent or received; the ACK is pending
    Confirmed = 5,     ///< the ACK was sent or received
    Disconnected = 6,  ///< the call has ended
};

/// The state of the subscription that reports on a transfer.
enum class SubscriptionState : long {
    Null = 0,
    Sent = 1,
    Accepted = 2,
    Pending = 3,
    Active = 4,
    Terminated = 5,
    Unknown = 6,
};

/// SIP headers as name and value. A host's list is read on the thread that passes it, and must not call back.
struct IMessageHeaders : IUnknown {
    static constexpr IID kIid{0x2ACD97D3, 0x7C60, 0x4D4A, {0x86, 0xCA, 0x9E, 0x2D, 0x92, 0x78, 0xF9, 0xEB}};

    /// Gives the number of headers.
    virtual HRESULT get_Count(long* count) = 0;
    /// Gives copies of one header's name and value; the first has index 0.
    virtual HRESULT GetHeader(long index, BSTR* name, BSTR* value) = 0;
};

/// A REFER that the remote party sent.
struct IReferee : IUnknown {
    static constexpr IID kIid{0xD6A9A819, 0x36E8, 0x42E5, {0xB0, 0x03, 0x37, 0x9A, 0x7A, 0x0E, 0xA1, 0x9C}};

    /// Accepts (2xx) or rejects the REFER. Call it before OnReceivedRefer returns. The reason may be null.
    virtual HRESULT AnswerReferTransaction(long code, BSTR reason) = 0;
    /// Reports the progress of an accepted transfer; the state Terminated ends it. The reason may be null.
    virtual HRESULT Notify(SubscriptionState state, long code, BSTR reason) = 0;
};

/// The host's handler of a transfer that it asked for.
struct IReferer : IUnknown {
    /// The remote party has reported progress, or the subscription has ended.
    virtual HRESULT OnNotify(SubscriptionState state, long code, BSTR reason) = 0;
    /// The REFER got a response that settles the subscription, such as a refusal.
    virtual HRESULT OnReferTransactionStateChanged(long code, BSTR reason) = 0;
};

/// The host's handler of one call.
struct ISIPUAManager : IDispatch {
    /// The call has a new state. The headers are those of the response that caused it; the last three may be null.
    virtual HRESULT OnStateChanged(CallState state, long code, BSTR reason, BSTR remoteContact,
                                   IMessageHeaders* headers) = 0;
    /// An INFO with a body came and was answered.
    virtual HRESULT OnReceivedInfo(BSTR body) = 0;
    /// An UPDATE came and was answered.
    virtual HRESULT OnReceivedUpdate() = 0;
    /// An UPDATE of ours was answered or timed out.
    virtual HRESULT OnUpdateTransactionEnded(long status, BSTR reason) = 0;
    /// The remote party asks for a transfer; referredBy may be null. A failure rejects it with 500.
    virtual HRESULT OnReceivedRefer(BSTR referTo, BSTR referredBy, IReferee* referee) = 0;
};

/// One call. Releasing it does not hang up. Reasons and headers may be null.
struct ISIPUserAgent : IUnknown {
    static constexpr IID kIid{0x6000C8B9, 0x9038, 0x40F6, {0x8C, 0x13, 0x75, 0x1D, 0x02, 0x4E, 0xC8, 0x1A}};

    /// Sends a response without SDP, such as 180, to an incoming call.
    virtual HRESULT ChangeEarlyStatusUAS(long code, BSTR reason, IMessageHeaders* headers) = 0;
    /// Cancels, rejects with the code, or hangs up, as the state requires. Nothing more is reported of this call.
    virtual HRESULT EndSession(long code, BSTR reason, IMessageHeaders* headers) = 0;
    /// Asks the remote party to call the target; referredBy may be null.
    virtual HRESULT SendRefer(BSTR referTo, BSTR referredBy, IReferer* referer) = 0;
    /// Sends an unanswered incoming call to another URI.
    virtual HRESULT RedirectUsing302(BSTR contact) = 0;
    /// Sends an INFO with the text as its application/dtmf-relay body.
    virtual HRESULT SendInfo(BSTR body) = 0;
    /// Sends an UPDATE without a body; OnUpdateTransactionEnded tells the outcome.
    virtual HRESULT SendUpdateRequest() = 0;
    /// Hangs up with BYE; unlike after EndSession, the end of the call is reported, once the BYE is answered or has
    /// timed out. The call is over at once, though: stop its audio now.
    virtual HRESULT SendByeRequest() = 0;
    /// Names the call in the log. Only a named call reports its states, so that one without a name reports none,
    /// not even its end.
    virtual HRESULT SetName(BSTR name) = 0;
    /// Hands the call to other objects of the host.
    virtual HRESULT Change(ISDPAgent* localSdpAgent, ISIPUAManager* manager) = 0;
};

}  // namespace Zelmo_SIP
