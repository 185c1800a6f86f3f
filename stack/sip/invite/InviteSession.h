#pragma once

#include "stack/sip/invite/InviteListener.h"
#include "stack/sip/invite/ReliableResponses.h"
#include "stack/sip/invite/SessionTimer.h"

namespace zelmo::stack::sip {

/// One call: the INVITE usage of a dialog, with its offers and answers. Any thread may call it.
///
/// The dialog keeps it until it is disconnected, so a call goes on when its user lets go. Each procedure has a file:
/// Invite (our INVITEs), Accept (the peer's), Requests (the others inside the call), Refresh (the session timer's)
/// and End.
class InviteSession : public DialogUsage, public std::enable_shared_from_this<InviteSession> {
public:
    /// Announces the methods and extensions of calls.
    static void AddCapabilities(Endpoint& endpoint);
    /// The 200 to an OPTIONS, in a call or out of one: it tells what we take (RFC 3261 section 11.2).
    static void DescribeCapabilities(const Endpoint& endpoint, Message& ok);

    /// The response that refuses this INVITE, or nothing when a session can take it.
    static std::optional<Message> Verify(const Endpoint& endpoint, const Message& invite);

    explicit InviteSession(std::shared_ptr<Dialog> dialog);

    const std::shared_ptr<Dialog>& GetDialog() const { return dialog_; }
    /// Keeps the session as it is, across several calls.
    [[nodiscard]] EventLoop::ScopedLock Lock() const { return dialog_->GetEndpoint().Lock(); }

    void SetListener(std::weak_ptr<InviteListener> listener);

    InviteState State() const;
    bool IsCallee() const;
    /// Whether an INVITE transaction of either side has yet to end.
    bool HasInviteInProgress() const;
    /// The offer of the peer's INVITE, while that waits for its final response, with what the session has learnt of its
    /// host names.
    std::optional<sdp::Session> RemoteOffer() const;
    /// The number that our next offer will have.
    OfferId NextOffer() const;

    /// The status code that is reported with the states before Disconnected, which records its own.
    int Cause() const;
    void SetCause(int code);

    /// Begins the session as its caller. Looks the target up, so the caller holds no lock.
    Status Call(const std::optional<sdp::Session>& offer, const HeaderList& headers);
    /// Makes a new offer in a call that is up and has no INVITE in progress.
    Status Reinvite(const sdp::Session& offer);

    /// Begins the session as the callee of a verified INVITE, and answers 100 Trying.
    Status Accept(const Message& invite);
    /// Responds to the peer's INVITE or re-INVITE. A 2xx without SDP repeats that of an earlier response.
    Status Answer(int code, std::string_view reason = {}, const std::optional<sdp::Session>& sdp = {},
                  const HeaderList& headers = {});

    /// Sends an INFO, an UPDATE or a BYE whatever the state. The response to a BYE ends the session.
    Status SendRequest(std::string_view method, std::string_view contentType = {}, std::string body = {});

    /// Cancels our unanswered INVITE, rejects the peer's with the code, or sends BYE, each as soon as it may.
    Status End(int code, std::string_view reason = {}, const HeaderList& headers = {});

    /// Runs the action as one of the session's events: on the thread that handles events, after those before it, and
    /// so not before the host names in the peer's descriptions that came before it have been looked up.
    void Post(EventLoop::Action action);

private:
    /// How far End has come.
    enum class Ending {
        No,
        Cancelling,  ///< Waits for the final response to our INVITE.
        ByeWaiting,  ///< Waits for the ACK, which a callee's BYE must not overtake (RFC 3261 section 15).
        ByeSent,     ///< Waits for the response to the BYE.
    };

    /// An INVITE of ours. Its transaction keeps it for the repeats of the 2xx.
    struct SentInvite {
        bool isFirst;
        OfferId offerId;
        std::optional<sdp::Session> offer;
        std::optional<Message> request;  ///< Until the final response.
        std::optional<SocketAddress> destination = {};
        std::weak_ptr<ClientTransaction> transaction = {};
        bool hasAnswer = false;
        /// Whether it only refreshes the session, with the SDP that is active.
        bool isRefresh = false;
        bool hasAskedForLonger = false;
        HeaderList credentials = {};                     ///< An ACK carries those of its INVITE.
        std::map<std::string, Message> acksByFork = {};  ///< By To tag.
    };

    /// An INVITE of the peer's, until its ACK.
    struct ReceivedInvite {
        std::shared_ptr<IncomingRequest> request;
        std::optional<sdp::Session> offer;
        /// Our answer, or our offer when the INVITE had none.
        std::optional<sdp::Session> localSdp = {};
        std::optional<StatusLine> finalStatus = {};
    };

    /// An event that waits for the host names of a peer's description to be looked up, or for the events before it.
    struct HeldEvent {
        EventLoop::Action action;
        bool isReady;
    };

    bool ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) override;
    void ReceiveAck(const Message& ack) override;
    void Abandon() override;
    /// The events held for lookups, which the closed loop would not deliver, and which may hold the user's objects.
    void Forget() override;

    // InviteSession.cpp
    bool IsAnswered() const { return state_ == InviteState::Connecting || state_ == InviteState::Confirmed; }
    void Notify(std::function<void(InviteListener&)> event);
    /// Posts the event after those before it. When it reads a peer's description, the host names in that are looked up
    /// first, all of them, or without lookUpAgain only those that the session has not looked up yet; the description
    /// then has the answers.
    void PostInOrder(EventLoop::Action event, const std::shared_ptr<sdp::Session>& description = nullptr,
                     bool lookUpAgain = true);
    void ReleaseHeldEvents();
    void FillIn(sdp::Session& description, const std::vector<ResolvedName>& found) const;
    void Learn(const std::vector<ResolvedName>& found);
    void ChangeState(InviteState state, const Message* response = nullptr);
    /// The first INVITE has its 2xx, sent or received.
    void Answered(const Message& response);
    /// The remote description is new unless it is the peer's offer, which was looked up when it came.
    void Activate(const sdp::Session& local, const sdp::Session& remote, OfferId offer, bool isNew);
    void TakeAnswer(const sdp::Session& offer, OfferId offerId, const Message& message);
    void ReportOutcome(InviteOutcome::State state, const StatusLine& status, OfferId offer);

    // Invite.cpp
    std::shared_ptr<SentInvite> CreateInvite(const std::optional<sdp::Session>& offer);
    Status SendInvite(const std::shared_ptr<SentInvite>& invite);
    void ReceiveProvisional(SentInvite& invite, const Message& response);
    bool SendPrack(const Message& response);
    void ReceiveSuccess(const std::shared_ptr<SentInvite>& invite, const Message& response);
    void ReceiveFailure(const std::shared_ptr<SentInvite>& invite, const Message& response);
    void SendAck(SentInvite& invite, const Message& response, const Peer& peer);
    bool AskForLonger(SentInvite& invite, const Message& response);

    // Accept.cpp
    void BeginAnswering(const std::shared_ptr<IncomingRequest>& request);
    void ReceiveReinvite(const std::shared_ptr<IncomingRequest>& request);
    void PresentOffer(const std::shared_ptr<IncomingRequest>& request);
    Status SendResponse(const Message& response);
    Status Reject(const Message& response);
    void Confirm();

    // Requests.cpp
    void ReceiveResponse(const Message& response);
    void ReceiveUpdate(const std::shared_ptr<IncomingRequest>& request);
    void ReceiveOptions(const IncomingRequest& request) const;
    void PassToListener(const std::shared_ptr<IncomingRequest>& request);

    // Refresh.cpp
    void Refresh();
    void SendRefresh(const Message& update, bool isRetry);
    void ReceiveRefreshResponse(Message update, const Message& response, bool isRetry);
    void TakeSessionTimer(const Message& response, bool isOurRequest);
    /// How long a refresh that failed with this response waits for its next try.
    Duration PauseAfter(const Message& response) const;
    void Expire();

    // End.cpp
    Status SendBye();
    void ReceiveBye(const IncomingRequest& request);
    /// Whether the response has ended the call.
    bool EndIfPeerIsGone(const Message& response);
    void HangUp(const StatusLine& cause);
    void Disconnect(const StatusLine& cause, const Message* response = nullptr);
    void StopInvites();

    const std::shared_ptr<Dialog> dialog_;
    std::weak_ptr<InviteListener> listener_;
    InviteState state_ = InviteState::Null;
    bool isCallee_ = false;
    StatusLine cause_;
    Ending ending_ = Ending::No;
    HeaderList byeHeaders_;
    OfferId lastOffer_ = kNoOffer;
    std::optional<sdp::Session> activeLocal_;
    std::optional<sdp::Session> activeRemote_;
    std::shared_ptr<SentInvite> sent_;
    std::unique_ptr<ReceivedInvite> received_;
    /// Of the last INVITE that required them. It outlasts the INVITE, since a PRACK may follow the 2xx.
    std::unique_ptr<ReliableResponses> reliable_;
    SessionTimer sessionTimer_;
    std::deque<std::shared_ptr<HeldEvent>> held_;
    /// The last answers of the name server for the host names of the active remote description and of the peer's
    /// INVITE that waits.
    std::vector<ResolvedName> names_;
};

}  // namespace zelmo::stack::sip
