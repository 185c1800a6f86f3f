#pragma once

#include <memory>

#include "stack/sdp/Session.h"
#include "stack/sip/IncomingRequest.h"

namespace zelmo::stack::sip {

/// The host sees these numbers.
enum class InviteState {
    Null = 0,          ///< Waits for its INVITE to be sent.
    Calling = 1,       ///< Waits for a response to our INVITE.
    Incoming = 2,      ///< Waits for us to respond.
    Early = 3,         ///< A provisional response has passed; waits for the final one.
    Connecting = 4,    ///< A 2xx has passed; waits for the ACK.
    Confirmed = 5,     ///< The call is up; waits for BYE.
    Disconnected = 6,  ///< The end.
};

const char* NameOf(InviteState state);

/// Tells our offers in one session apart, so that an event which is delivered late still meets the right one.
using OfferId = unsigned;
constexpr OfferId kNoOffer = 0;

/// The session as it stood when its state changed.
struct StateChange {
    InviteState state;
    /// The provisional response in state Early, else the session's cause: the 2xx from Connecting on, the end's in
    /// Disconnected, and before them the code last set, without a reason.
    StatusLine status;
    std::optional<Uri> remoteContact;
    /// The received response behind the change, if one was.
    std::optional<Message> response;
};

/// How an INVITE transaction of either side has ended.
struct InviteOutcome {
    enum class State {
        Completed,   ///< With a failure response.
        Confirmed,   ///< With the ACK of our 2xx.
        Terminated,  ///< With the peer's 2xx, or without any response.
    };

    State state;
    StatusLine status;
    OfferId offer;
    std::optional<sdp::Session> activeRemote;
};

const char* NameOf(InviteOutcome::State state);

/// The events of an invite session. They come in order on the thread that handles events, with no lock held, and the
/// session may have moved on meanwhile. One that carries a peer's description waits, with those after it, until the
/// host names in that description have been looked up, and the description carries the answers.
class InviteListener {
public:
    virtual ~InviteListener() = default;

    virtual void OnStateChanged(const StateChange& change) = 0;

    /// A re-INVITE has brought an offer. Unless the flag is set, the session refuses it.
    virtual void OnRemoteOffer(const sdp::Session& offer, bool& answerLater) = 0;

    /// An offer has met its answer. With a failing status there is no usable one, and `remote` is empty.
    virtual void OnMediaUpdate(Status status, OfferId offer, const sdp::Session& remote) = 0;

    virtual void OnInviteEnded(const InviteOutcome& outcome) = 0;

    /// A request from SendRequest has its final response.
    virtual void OnResponse(const Message& response) = 0;

    /// An INFO or a REFER, which gets 500 unless it is answered here, or an UPDATE, which has been answered.
    virtual void OnRequest(const std::shared_ptr<IncomingRequest>& request) = 0;
};

}  // namespace zelmo::stack::sip
