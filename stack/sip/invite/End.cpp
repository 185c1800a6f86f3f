// The ways in which a call ends (RFC 3261 sections 9 and 15).
#include "stack/sip/invite/InviteSession.h"

namespace zelmo::stack::sip {

Status InviteSession::End(int code, std::string_view reason, const HeaderList& headers) {
    const auto lock = Lock();
    if (state_ == InviteState::Null || state_ == InviteState::Disconnected)
        return Status::InvalidOperation;
    if (ending_ != Ending::No)
        return Status::Success;

    if (isCallee_ && !IsAnswered()) {
        // Any other code would leave the call ringing, or answer it.
        Message response = received_->request->CreateResponse(IsFailure(code) ? code : kDecline, reason);
        response.Add(headers);
        return Reject(response);
    }
    byeHeaders_ = headers;
    if (state_ == InviteState::Confirmed)
        return SendBye();
    ending_ = isCallee_ ? Ending::ByeWaiting : Ending::Cancelling;
    if (const auto transaction = sent_ ? sent_->transaction.lock() : nullptr)
        transaction->Cancel(headers);
    return Status::Success;
}

Status InviteSession::SendBye() {
    ending_ = Ending::ByeSent;
    if (received_ && !received_->request->Transaction().IsAnswered())
        Reject(received_->request->CreateResponse(kRequestTerminated));
    Message bye = dialog_->CreateRequest("BYE");
    bye.Add(byeHeaders_);
    const Status status = dialog_->Send(bye, std::bind_front(&InviteSession::ReceiveResponse, shared_from_this()));
    if (status != Status::Success)
        Disconnect(StatusLine::Of(kServiceUnavailable));
    return status;
}

void InviteSession::ReceiveBye(const IncomingRequest& request) {
    request.Respond(kOk);
    Disconnect(StatusLine::Of(kOk));
}

/// RFC 3261 section 12.2.1.2.
bool InviteSession::EndIfPeerIsGone(const Message& response) {
    if (state_ != InviteState::Confirmed)
        return false;
    if (response.Code() == kCallDoesNotExist)
        Disconnect(response.GetStatusLine(), &response);
    else if (response.Code() == kRequestTimeout)
        HangUp(StatusLine::Of(kRequestTimeout));
    else
        return false;
    return true;
}

/// Does not wait for the response to its BYE, which a silent peer is unlikely to send.
void InviteSession::HangUp(const StatusLine& cause) {
    if (ending_ != Ending::ByeSent)
        SendBye();
    Disconnect(cause);
}

void InviteSession::Disconnect(const StatusLine& cause, const Message* response) {
    if (state_ == InviteState::Disconnected)
        return;
    cause_ = cause;
    ChangeState(InviteState::Disconnected, response);
    sessionTimer_.Stop();
    StopInvites();
    activeLocal_.reset();
    activeRemote_.reset();
    dialog_->RemoveUsage(*this);
}

void InviteSession::Abandon() {
    state_ = InviteState::Disconnected;
    sessionTimer_.Stop();
    sent_.reset();
    received_.reset();
    reliable_.reset();
}

void InviteSession::Forget() {
    std::deque<std::shared_ptr<HeldEvent>> held;
    const auto lock = Lock();
    held.swap(held_);
}

void InviteSession::StopInvites() {
    if (reliable_)
        reliable_->Stop();
    if (const auto invite = std::move(received_)) {
        ServerTransaction& transaction = invite->request->Transaction();
        if (transaction.IsAnswered())
            transaction.Acknowledge();
        else
            invite->request->Respond(kRequestTerminated);
    }
    const auto invite = std::move(sent_);
    if (const auto transaction = invite ? invite->transaction.lock() : nullptr) {
        // Other forks of the first INVITE may still be ringing.
        if (invite->isFirst)
            transaction->Cancel();
        else
            transaction->LimitWait();
    }
}

}  // namespace zelmo::stack::sip
