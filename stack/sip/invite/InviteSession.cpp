// The session's state, and how it reaches the listener.
#include "stack/sip/invite/InviteSession.h"

#include "stack/sip/invite/SdpBody.h"

namespace zelmo::stack::sip {

const char* NameOf(InviteState state) {
    constexpr const char* kNames[] = {"NULL", "CALLING", "INCOMING", "EARLY", "CONNECTING", "CONFIRMED", "DISCONNCTD"};
    return kNames[static_cast<int>(state)];
}

const char* NameOf(InviteOutcome::State state) {
    constexpr const char* kNames[] = {"Completed", "Confirmed", "Terminated"};
    return kNames[static_cast<int>(state)];
}

void InviteSession::AddCapabilities(Endpoint& endpoint) {
    for (const char* method : {"INVITE", "ACK", "BYE", "CANCEL", "UPDATE", "PRACK", "OPTIONS"})
        endpoint.AddCapability("Allow", method);
    endpoint.AddCapability("Supported", kReliableOption);
    endpoint.AddCapability("Supported", kTimerOption);
}

void InviteSession::DescribeCapabilities(const Endpoint& endpoint, Message& ok) {
    ok.Add(endpoint.Capabilities());
    ok.Add("Accept", kSdpContentType);
}

InviteSession::InviteSession(std::shared_ptr<Dialog> dialog)
    : dialog_(std::move(dialog)),
      // The timer stops before the session ends; each keeps it alive while it runs.
      sessionTimer_(dialog_->GetEndpoint().Loop(), {.refresh = [this] { shared_from_this()->Refresh(); },
                                                    .expire = [this] { shared_from_this()->Expire(); }}) {}

void InviteSession::SetListener(std::weak_ptr<InviteListener> listener) {
    const auto lock = Lock();
    listener_ = std::move(listener);
}

InviteState InviteSession::State() const {
    const auto lock = Lock();
    return state_;
}

bool InviteSession::IsCallee() const {
    const auto lock = Lock();
    return isCallee_;
}

bool InviteSession::HasInviteInProgress() const {
    const auto lock = Lock();
    return sent_ || received_;
}

std::optional<sdp::Session> InviteSession::RemoteOffer() const {
    const auto lock = Lock();
    return received_ && !received_->finalStatus ? received_->offer : std::nullopt;
}

OfferId InviteSession::NextOffer() const {
    const auto lock = Lock();
    return lastOffer_ + 1;
}

int InviteSession::Cause() const {
    const auto lock = Lock();
    return cause_.code;
}

void InviteSession::SetCause(int code) {
    const auto lock = Lock();
    cause_.code = code;
}

void InviteSession::Notify(std::function<void(InviteListener&)> event) {
    dialog_->GetEndpoint().Loop().Post([listener = listener_, event = std::move(event)] {
        if (const auto alive = listener.lock())
            event(*alive);
    });
}

void InviteSession::ChangeState(InviteState state, const Message* response) {
    state_ = state;
    StateChange change{state, cause_, std::nullopt, std::nullopt};
    if (state == InviteState::Early)
        change.status = response->GetStatusLine();
    if (const Peer& remote = dialog_->Remote(); remote.hasContact)
        change.remoteContact = remote.target;
    if (response && response->WasReceived())
        change.response = *response;
    Notify([change = std::move(change)](InviteListener& listener) { listener.OnStateChanged(change); });
}

void InviteSession::Answered(const Message& response) {
    // From now on the call reports, and an answer of status 0 reuses, the 2xx rather than the last provisional one.
    cause_ = response.GetStatusLine();
    ChangeState(InviteState::Connecting, &response);
}

void InviteSession::Activate(const sdp::Session& local, const sdp::Session& remote, OfferId offer) {
    activeLocal_ = local;
    activeRemote_ = remote;
    Notify([offer, remote](InviteListener& listener) { listener.OnMediaUpdate(Status::Success, offer, remote); });
}

void InviteSession::TakeAnswer(const sdp::Session& offer, OfferId offerId, const Message& message) {
    sdp::Session answer;
    if (const Status status = ReadSdp(message, answer); status == Status::Success)
        Activate(offer, answer, offerId);
    else
        Notify([status, offerId](InviteListener& listener) { listener.OnMediaUpdate(status, offerId, {}); });
}

void InviteSession::ReportOutcome(InviteOutcome::State state, const StatusLine& status, OfferId offer) {
    const InviteOutcome outcome{state, status, offer, offer == kNoOffer ? std::nullopt : activeRemote_};
    Notify([outcome](InviteListener& listener) { listener.OnInviteEnded(outcome); });
}

}  // namespace zelmo::stack::sip
