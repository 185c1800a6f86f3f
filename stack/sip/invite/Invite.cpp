// The INVITEs that we send, and their responses (RFC 3261 sections 13.2 and 14.1).
#include "stack/sip/Text.h"
#include "stack/sip/invite/InviteSession.h"
#include "stack/sip/invite/SdpBody.h"

namespace zelmo::stack::sip {

Status InviteSession::Call(const std::optional<sdp::Session>& offer, const HeaderList& headers) {
    auto lock = Lock();
    if (state_ != InviteState::Null)
        return Status::InvalidOperation;
    const auto invite = CreateInvite(offer);
    invite->request->Add(headers);
    lock.unlock();
    if (const Status status = ResolveNextHop(*invite->request, invite->destination.emplace());
        status != Status::Success)
        return status;
    lock.lock();
    if (const Status status = SendInvite(invite); status != Status::Success)
        return status;
    state_ = InviteState::Calling;
    dialog_->AddUsage(shared_from_this());
    return Status::Success;
}

Status InviteSession::Reinvite(const sdp::Session& offer) {
    const auto lock = Lock();
    if (state_ != InviteState::Confirmed || ending_ != Ending::No || HasInviteInProgress())
        return Status::InvalidOperation;
    return SendInvite(CreateInvite(offer));
}

std::shared_ptr<InviteSession::SentInvite> InviteSession::CreateInvite(const std::optional<sdp::Session>& offer) {
    Message request = dialog_->CreateRequest("INVITE");
    sessionTimer_.Offer(request);
    if (offer)
        WriteSdp(request, *offer);
    return std::make_shared<SentInvite>(
        SentInvite{state_ == InviteState::Null, offer ? ++lastOffer_ : kNoOffer, offer, std::move(request)});
}

Status InviteSession::SendInvite(const std::shared_ptr<SentInvite>& invite) {
    const auto onResponse = [self = shared_from_this(), invite](const Message& response) {
        if (IsSuccess(response.Code()))
            self->ReceiveSuccess(invite, response);
        else if (invite != self->sent_)
            return;
        else if (IsProvisional(response.Code()))
            self->ReceiveProvisional(*invite, response);
        else
            self->ReceiveFailure(invite, response);
    };
    const Status status =
        dialog_->GetEndpoint().SendRequest(*invite->request, onResponse, invite->destination, &invite->transaction);
    if (status != Status::Success)
        return status;
    invite->credentials.clear();
    for (const Header& header : invite->request->Headers()) {
        if (header.Is("Authorization") || header.Is("Proxy-Authorization"))
            invite->credentials.push_back(header);
    }
    dialog_->Remote().responseSequence.reset();
    sent_ = invite;
    return Status::Success;
}

void InviteSession::ReceiveProvisional(SentInvite& invite, const Message& response) {
    if (response.Code() == kTrying)
        return;
    if (invite.isFirst)
        dialog_->Establish(response);
    if (response.HasItem("Require", kReliableOption) && !SendPrack(response))
        return;
    if (invite.isFirst)
        ChangeState(InviteState::Early, &response);
    if (invite.offer && HasSdp(response) && !std::exchange(invite.hasAnswer, true))
        TakeAnswer(*invite.offer, invite.offerId, response);
}

/// False for a response that is a repeat or out of order, and so must be ignored (RFC 3262 section 4).
bool InviteSession::SendPrack(const Message& response) {
    const auto sequence = ParseNumber<uint32_t>(response.Find("RSeq").value_or(""));
    if (!sequence || response.To().Tag().empty())
        return true;
    auto& last = dialog_->Remote().responseSequence;
    if (last && *sequence != *last + 1)
        return false;
    last = sequence;
    Message prack = dialog_->CreateRequest("PRACK");
    prack.Add("RAck", std::to_string(*sequence) + ' ' + response.Sequence().ToString());
    dialog_->Send(prack);
    return true;
}

void InviteSession::ReceiveSuccess(const std::shared_ptr<SentInvite>& invite, const Message& response) {
    if (invite != sent_) {
        // A repeat, a second fork, or the late answer to a call that is over.
        const bool isUnwantedCall = invite->isFirst && !invite->acksByFork.contains(response.To().Tag());
        if (isUnwantedCall && invite->acksByFork.size() >= Dialog::kMostForks)
            return;
        const Peer peer = invite->isFirst ? dialog_->PeerOf(response) : dialog_->Remote();
        SendAck(*invite, response, peer);
        if (isUnwantedCall)
            dialog_->Send(dialog_->CreateRequest("BYE", peer));
        return;
    }
    sent_.reset();
    invite->request.reset();
    if (invite->isFirst) {
        dialog_->Establish(response);
        Answered(response);
    } else {
        dialog_->RefreshTarget(response);
    }
    SendAck(*invite, response, dialog_->Remote());
    sessionTimer_.Learn(response);
    TakeSessionTimer(response, true);
    if (const auto offer = std::exchange(invite->offer, std::nullopt);
        offer && (!invite->hasAnswer || HasSdp(response)))
        TakeAnswer(*offer, invite->offerId, response);
    if (invite->isFirst)
        ChangeState(InviteState::Confirmed);
    ReportOutcome(InviteOutcome::State::Terminated, response.GetStatusLine(), invite->offerId);
    if (ending_ == Ending::Cancelling)
        SendBye();
}

void InviteSession::ReceiveFailure(const std::shared_ptr<SentInvite>& invite, const Message& response) {
    sent_.reset();
    if (ending_ == Ending::No &&
        (dialog_->AnswerChallenge(*invite->request, response) || AskForLonger(*invite, response))) {
        if (invite->isFirst)
            dialog_->Restart(*invite->request);
        invite->hasAnswer = false;
        if (SendInvite(invite) == Status::Success)
            return;
    }
    ReportOutcome(response.WasReceived() ? InviteOutcome::State::Completed : InviteOutcome::State::Terminated,
                  response.GetStatusLine(), invite->offerId);
    if (invite->isFirst)
        Disconnect(response.GetStatusLine(), &response);
    else if (!EndIfPeerIsGone(response) && invite->isRefresh)
        sessionTimer_.RetryLater(PauseAfter(response));
}

/// Once only, so that a peer cannot keep it asking (RFC 4028 section 7.3).
bool InviteSession::AskForLonger(SentInvite& invite, const Message& response) {
    if (invite.hasAskedForLonger || !sessionTimer_.AskForLonger(*invite.request, response))
        return false;
    invite.hasAskedForLonger = true;
    dialog_->Renumber(*invite.request);
    return true;
}

void InviteSession::SendAck(SentInvite& invite, const Message& response, const Peer& peer) {
    Endpoint& endpoint = dialog_->GetEndpoint();
    const std::string tag = peer.address.Tag();
    if (!invite.acksByFork.contains(tag)) {
        Message ack = dialog_->CreateRequest({response.Sequence().number, "ACK"}, peer);
        ack.Add(invite.credentials);
        endpoint.Udp().AddVia(ack);
        invite.acksByFork.emplace(tag, std::move(ack));
    }
    const Message& ack = invite.acksByFork.at(tag);
    // One that fails is as good as lost: the 2xx comes again.
    endpoint.WithNextHop(
        ack,
        [&endpoint, ack](const SocketAddress& destination) {
            return endpoint.Udp().Send({ack, destination});
        },
        [] {});
}

}  // namespace zelmo::stack::sip
