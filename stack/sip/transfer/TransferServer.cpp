#include "stack/sip/transfer/TransferServer.h"

namespace zelmo::stack::sip {
namespace {

/// A peer that keeps subscribing and never answers must not fill the queue.
constexpr size_t kMostWaitingNotifications = 32;

}  // namespace

Status TransferServer::Accept(const IncomingRequest& refer, int code, std::shared_ptr<TransferServer>& server) {
    const auto& dialog = refer.GetDialog();
    const auto lock = dialog->GetEndpoint().Lock();
    if (const Status status = refer.Respond(code); status != Status::Success)
        return status;
    server.reset(new TransferServer(dialog));
    server->id_ = refer.GetMessage().Sequence().number;
    server->state_ = SubscriptionState::Accepted;
    server->progress_ = StatusLine::Of(kTrying);
    server->Renew();
    dialog->AddUsage(server);
    return Status::Success;
}

Status TransferServer::Notify(SubscriptionState state, const StatusLine& progress) {
    const auto lock = dialog_->GetEndpoint().Lock();
    if (state_ == SubscriptionState::Terminated)
        return Status::InvalidOperation;
    if (state < SubscriptionState::Accepted || state > SubscriptionState::Terminated || !IsStatusCode(progress.code))
        return Status::InvalidArgument;
    progress_ = progress;
    if (state == SubscriptionState::Terminated)
        return Finish("noresource");
    if (unanswered_.size() >= kMostWaitingNotifications)
        return Status::TooMany;
    state_ = state;
    const auto left = std::chrono::ceil<std::chrono::seconds>(expiresAt_ - dialog_->GetEndpoint().Loop().Now());
    return Queue((state == SubscriptionState::Active ? "active;expires=" : "pending;expires=") +
                 std::to_string(std::max<long>(left.count(), 0)));
}

bool TransferServer::ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) {
    if (!IsFor(request->GetMessage(), "SUBSCRIBE"))
        return false;
    const auto lifetime = Renew(request->GetMessage().Find("Expires").value_or(""));
    Message response = request->CreateResponse(kOk);
    response.Add("Expires", std::to_string(lifetime.count()));
    request->Respond(response);
    if (lifetime.count() == 0)
        Expire();
    else
        Notify(state_, progress_);
    return true;
}

std::chrono::seconds TransferServer::Renew(std::string_view seconds) {
    const auto lifetime = ExpireAfter(seconds);
    expiresAt_ = dialog_->GetEndpoint().Loop().Now() + lifetime;
    return lifetime;
}

Status TransferServer::Finish(std::string_view reason) {
    Terminate();
    return Queue("terminated;reason=" + std::string(reason));
}

Status TransferServer::Queue(std::string subscriptionState) {
    unanswered_.push_back({std::move(subscriptionState), progress_});
    return unanswered_.size() == 1 ? SendFirst() : Status::Success;
}

Status TransferServer::SendFirst() {
    Message notify = dialog_->CreateRequest("NOTIFY");
    notify.Add("Event", "refer;id=" + std::to_string(id_));
    notify.Add("Subscription-State", unanswered_.front().subscriptionState);
    notify.SetBody("message/sipfrag;version=2.0", unanswered_.front().progress.ToString());
    const Status status =
        dialog_->Send(notify, std::bind_front(&TransferServer::ReceiveResponse, Self<TransferServer>()));
    if (status != Status::Success)
        unanswered_.clear();
    return status;
}

void TransferServer::ReceiveResponse(const Message& response) {
    unanswered_.pop_front();
    if (!IsSuccess(response.Code())) {
        // A NOTIFY that fails removes its subscription (RFC 3265 section 3.2.2).
        unanswered_.clear();
        Terminate();
    } else if (!unanswered_.empty()) {
        SendFirst();
    }
}

}  // namespace zelmo::stack::sip
