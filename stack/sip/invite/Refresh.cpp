// Keeping a call alive with refreshes, and ending it when they stop (RFC 4028).
#include "stack/sip/invite/InviteSession.h"

namespace zelmo::stack::sip {
namespace {

constexpr const char* kSessionExpired = "Session timer expired";

}  // namespace

void InviteSession::Refresh() {
    if (state_ != InviteState::Confirmed || ending_ != Ending::No)
        return;
    // An UPDATE needs no offer (RFC 4028 section 7.4); a re-INVITE repeats the active one, which changes nothing.
    // Without one, an UPDATE is all there is.
    if (sessionTimer_.PeerAllowsUpdate() || !activeLocal_) {
        Message update = dialog_->CreateRequest("UPDATE");
        sessionTimer_.Offer(update);
        SendRefresh(update, false);
        return;
    }
    // An INVITE that is under way refreshes the session if it succeeds, and then this retry is withdrawn.
    if (HasInviteInProgress()) {
        sessionTimer_.RetryLater();
        return;
    }
    const auto invite = CreateInvite(activeLocal_);
    invite->isRefresh = true;
    if (SendInvite(invite) != Status::Success)
        sessionTimer_.RetryLater();
}

void InviteSession::SendRefresh(const Message& update, bool isRetry) {
    const auto onResponse = [self = shared_from_this(), update, isRetry](const Message& response) {
        self->ReceiveRefreshResponse(update, response, isRetry);
    };
    if (dialog_->Send(update, onResponse) != Status::Success)
        sessionTimer_.RetryLater();
}

void InviteSession::ReceiveRefreshResponse(Message update, const Message& response, bool isRetry) {
    if (state_ == InviteState::Disconnected || ending_ != Ending::No)
        return;
    if (IsSuccess(response.Code())) {
        dialog_->RefreshTarget(response);
        TakeSessionTimer(response, true);
    } else if (!isRetry && sessionTimer_.AskForLonger(update, response)) {
        dialog_->Renumber(update);
        SendRefresh(update, true);
    } else if (RefusesMethod(response.Code()) && activeLocal_) {
        // Then by re-INVITE, at once: either method refreshes (RFC 4028 section 7.4).
        sessionTimer_.RefuseUpdates();
        Refresh();
    } else if (!EndIfPeerIsGone(response)) {
        sessionTimer_.RetryLater(PauseAfter(response));
    }
}

Duration InviteSession::PauseAfter(const Message& response) const {
    // We chose the Call-ID of a call that we placed.
    return response.Code() == kRequestPending ? SessionTimer::GlarePause(!isCallee_) : SessionTimer::kRetryPause;
}

void InviteSession::TakeSessionTimer(const Message& response, bool isOurRequest) {
    if (state_ != InviteState::Disconnected && ending_ == Ending::No)
        sessionTimer_.Take(response, isOurRequest);
}

void InviteSession::Expire() {
    if (ending_ == Ending::No && IsAnswered())
        HangUp(StatusLine::Of(kRequestTimeout, kSessionExpired));
}

}  // namespace zelmo::stack::sip
