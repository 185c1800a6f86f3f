// The INVITEs that we receive, from their check to their ACK (RFC 3261 sections 13.3 and 14.2).
#include "stack/Random.h"
#include "stack/sip/RequestChecks.h"
#include "stack/sip/invite/InviteSession.h"
#include "stack/sip/invite/SdpBody.h"

namespace zelmo::stack::sip {
namespace {

constexpr uint32_t kLongestRetryAfterSeconds = 10;

}  // namespace

std::optional<Message> InviteSession::Verify(const Endpoint& endpoint, const Message& invite) {
    if (auto refusal = Inspect(endpoint, invite))
        return refusal;
    if (auto refusal = CheckSdpBody(invite))
        return refusal;
    // Our final response carries an answer, or our offer if the INVITE has none.
    if (auto refusal = CheckAccept(invite, kSdpContentType))
        return refusal;
    if (auto refusal = SessionTimer::Refuse(invite))
        return refusal;
    if (sdp::Session offer; !invite.Body().empty() && ReadSdp(invite, offer) != Status::Success)
        return invite.CreateResponse(kBadRequest);
    return std::nullopt;
}

Status InviteSession::Accept(const Message& invite) {
    const auto lock = Lock();
    if (state_ != InviteState::Null || dialog_->GetEndpoint().Loop().IsClosed())
        return Status::InvalidOperation;
    state_ = InviteState::Incoming;
    isCallee_ = true;
    cause_.code = kTrying;
    dialog_->AddUsage(shared_from_this());
    BeginAnswering(std::make_shared<IncomingRequest>(dialog_, invite));
    // Whatever the user posts for the offer waits for its host names.
    if (received_->offer)
        PostInOrder([] {}, std::make_shared<sdp::Session>(*received_->offer));
    return Answer(kTrying);
}

void InviteSession::BeginAnswering(const std::shared_ptr<IncomingRequest>& request) {
    const Message& invite = request->GetMessage();
    received_ = std::make_unique<ReceivedInvite>(ReceivedInvite{request, std::nullopt});
    sessionTimer_.Learn(invite);
    if (sdp::Session offer; ReadSdp(invite, offer) == Status::Success)
        received_->offer = std::move(offer);

    // These are withdrawn before the session ends; each keeps it alive while it runs.
    const auto rejectWith = [this](int code) {
        return [this, code] { shared_from_this()->Reject(received_->request->CreateResponse(code)); };
    };
    const auto hangUp = [this] { shared_from_this()->HangUp(StatusLine::Of(kRequestTimeout)); };
    request->Transaction().SetInviteHandlers({.onCancel = rejectWith(kRequestTerminated), .onAckTimeout = hangUp});
    reliable_.reset();
    if (invite.HasItem("Require", kReliableOption)) {
        reliable_ = std::make_unique<ReliableResponses>(
            request, ReliableResponses::Handlers{.send = [this](const Message& next) { return SendResponse(next); },
                                                 .onTimeout = rejectWith(kServerInternalError)});
    }
}

void InviteSession::ReceiveReinvite(const std::shared_ptr<IncomingRequest>& request) {
    const Message& invite = request->GetMessage();
    // The peer has our 2xx, so its ACK was lost or overtaken (RFC 5407 section 3.1.4).
    if (received_ && received_->offer && received_->request->Transaction().IsAnswered())
        Confirm();

    std::optional<Message> refusal;
    if (ending_ != Ending::No) {
        refusal = invite.CreateResponse(kCallDoesNotExist);
    } else if (sent_) {
        refusal = invite.CreateResponse(kRequestPending);
    } else if (received_) {
        const uint32_t seconds = RandomNumber() % (kLongestRetryAfterSeconds + 1);
        refusal = ResponseWith(invite, kServerInternalError, "Retry-After", std::to_string(seconds));
    } else {
        refusal = Verify(dialog_->GetEndpoint(), invite);
    }
    if (refusal) {
        request->Respond(*refusal);
        return;
    }

    dialog_->RefreshTarget(invite);
    BeginAnswering(request);
    // An offer that repeats the active one, as in a session refresh, gets the active answer.
    if (received_->offer && received_->offer != activeRemote_)
        PresentOffer(request);
    else
        Answer(activeLocal_ ? kOk : kNotAcceptableHere, {}, activeLocal_);
}

void InviteSession::PresentOffer(const std::shared_ptr<IncomingRequest>& request) {
    Answer(kTrying);
    const auto offer = std::make_shared<sdp::Session>(*received_->offer);
    PostInOrder(
        [self = shared_from_this(), listener = listener_, request, offer] {
            bool answerLater = false;
            if (const auto alive = listener.lock())
                alive->OnRemoteOffer(*offer, answerLater);
            const auto lock = self->Lock();
            if (!answerLater && self->received_ && self->received_->request == request)
                self->Answer(kNotAcceptableHere);
        },
        offer);
}

Status InviteSession::Answer(int code, std::string_view reason, const std::optional<sdp::Session>& sdp,
                             const HeaderList& headers) {
    const auto lock = Lock();
    if (!received_ || received_->finalStatus)
        return Status::InvalidOperation;
    if (!IsStatusCode(code))
        return Status::InvalidArgument;

    Message response = received_->request->CreateResponse(code, reason);
    response.Add(headers);
    // A provisional response may have been lost, so the 2xx says it again (RFC 3261 section 13.2.1).
    if (const auto& body = sdp || !IsSuccess(code) ? sdp : received_->localSdp)
        WriteSdp(response, *body);
    if (IsFailure(code))
        return Reject(response);

    if (sdp)
        received_->localSdp = sdp;
    if (IsSuccess(code)) {
        sessionTimer_.Answer(received_->request->GetMessage(), response);
        received_->finalStatus = response.GetStatusLine();
    }
    const Status status = reliable_ && code != kTrying ? reliable_->Send(response) : SendResponse(response);
    if (sdp && received_->offer)
        Activate(*sdp, *received_->offer, kNoOffer, false);
    if (IsSuccess(code))
        TakeSessionTimer(response, false);
    return status;
}

Status InviteSession::SendResponse(const Message& response) {
    const Status status = received_->request->Respond(response);
    if (IsAnswered() || response.Code() == kTrying)
        return status;
    if (IsSuccess(response.Code()))
        Answered(response);
    else
        ChangeState(InviteState::Early, &response);
    return status;
}

Status InviteSession::Reject(const Message& response) {
    if (reliable_)
        reliable_->Stop();
    const Status status = std::exchange(received_, nullptr)->request->Respond(response);
    ReportOutcome(InviteOutcome::State::Completed, response.GetStatusLine(), kNoOffer);
    if (!IsAnswered())
        Disconnect(response.GetStatusLine());
    return status;
}

void InviteSession::ReceiveAck(const Message& ack) {
    if (!received_ || !received_->request->Transaction().IsAnswered() ||
        ack.Sequence().number != received_->request->GetMessage().Sequence().number)
        return;
    if (!received_->offer && received_->localSdp)
        TakeAnswer(*received_->localSdp, kNoOffer, ack);
    Confirm();
}

void InviteSession::Confirm() {
    const auto invite = std::move(received_);
    invite->request->Transaction().Acknowledge();
    if (state_ == InviteState::Connecting)
        ChangeState(InviteState::Confirmed);
    ReportOutcome(InviteOutcome::State::Confirmed, *invite->finalStatus, kNoOffer);
    if (ending_ == Ending::ByeWaiting)
        SendBye();
}

}  // namespace zelmo::stack::sip
