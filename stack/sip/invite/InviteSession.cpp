// The session's state, and how it reaches the listener.
#include "stack/sip/invite/InviteSession.h"

#include <algorithm>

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
    if (!received_ || received_->finalStatus || !received_->offer)
        return std::nullopt;
    sdp::Session offer = *received_->offer;
    FillIn(offer, {});
    return offer;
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

void InviteSession::Post(EventLoop::Action action) {
    const auto lock = Lock();
    PostInOrder(std::move(action));
}

void InviteSession::Notify(std::function<void(InviteListener&)> event) {
    PostInOrder([listener = listener_, event = std::move(event)] {
        if (const auto alive = listener.lock())
            event(*alive);
    });
}

void InviteSession::PostInOrder(EventLoop::Action event, const std::shared_ptr<sdp::Session>& description,
                                bool lookUpAgain) {
    std::vector<std::string> unknown;
    if (description) {
        for (std::string& name : sdp::HostNamesOf(*description)) {
            if (lookUpAgain || std::ranges::find(names_, name, &ResolvedName::name) == names_.end())
                unknown.push_back(std::move(name));
        }
        if (unknown.empty())
            FillIn(*description, {});
    }
    if (unknown.empty() && held_.empty()) {
        dialog_->GetEndpoint().Loop().Post(std::move(event));
        return;
    }
    const auto held = std::make_shared<HeldEvent>(HeldEvent{std::move(event), unknown.empty()});
    held_.push_back(held);
    if (unknown.empty())
        return;
    // The lookup keeps the session, so that the events held for it, its end among them, still come.
    dialog_->GetEndpoint().LookUp(
        std::move(unknown), [self = shared_from_this(), held, description](const std::vector<ResolvedName>& found) {
            self->FillIn(*description, found);
            self->Learn(found);
            held->isReady = true;
            self->ReleaseHeldEvents();
        });
}

void InviteSession::ReleaseHeldEvents() {
    while (!held_.empty() && held_.front()->isReady) {
        dialog_->GetEndpoint().Loop().Post(std::move(held_.front()->action));
        held_.pop_front();
    }
}

void InviteSession::FillIn(sdp::Session& description, const std::vector<ResolvedName>& found) const {
    auto& results = description.lookups.results.emplace();
    for (const std::string& name : sdp::HostNamesOf(description)) {
        for (const auto* answers : {&found, &names_}) {
            if (const auto entry = std::ranges::find(*answers, name, &ResolvedName::name); entry != answers->end()) {
                results.push_back(*entry);
                break;
            }
        }
    }
}

void InviteSession::Learn(const std::vector<ResolvedName>& found) {
    for (const ResolvedName& entry : found) {
        std::erase_if(names_, [&](const ResolvedName& known) { return known.name == entry.name; });
        names_.push_back(entry);
    }
    // Only the descriptions that the session keeps are asked about again.
    std::vector<std::string> kept;
    for (const auto* description : {&activeRemote_, received_ ? &received_->offer : nullptr}) {
        if (description && *description)
            std::ranges::move(sdp::HostNamesOf(**description), std::back_inserter(kept));
    }
    std::erase_if(names_, [&](const ResolvedName& known) { return std::ranges::find(kept, known.name) == kept.end(); });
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

void InviteSession::Activate(const sdp::Session& local, const sdp::Session& remote, OfferId offer, bool isNew) {
    activeLocal_ = local;
    activeRemote_ = remote;
    const auto described = std::make_shared<sdp::Session>(remote);
    PostInOrder(
        [listener = listener_, offer, described] {
            if (const auto alive = listener.lock())
                alive->OnMediaUpdate(Status::Success, offer, *described);
        },
        described, isNew);
}

void InviteSession::TakeAnswer(const sdp::Session& offer, OfferId offerId, const Message& message) {
    sdp::Session answer;
    if (const Status status = ReadSdp(message, answer); status == Status::Success)
        Activate(offer, answer, offerId, true);
    else
        Notify([status, offerId](InviteListener& listener) { listener.OnMediaUpdate(status, offerId, {}); });
}

void InviteSession::ReportOutcome(InviteOutcome::State state, const StatusLine& status, OfferId offer) {
    const auto outcome = std::make_shared<InviteOutcome>(
        InviteOutcome{state, status, offer, offer == kNoOffer ? std::nullopt : activeRemote_});
    // The active description has been looked up before, when it came.
    PostInOrder(
        [listener = listener_, outcome] {
            if (const auto alive = listener.lock())
                alive->OnInviteEnded(*outcome);
        },
        outcome->activeRemote ? std::shared_ptr<sdp::Session>(outcome, &*outcome->activeRemote) : nullptr, false);
}

}  // namespace zelmo::stack::sip
