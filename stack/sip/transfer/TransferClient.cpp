#include "stack/sip/transfer/TransferClient.h"

#include "stack/sip/Text.h"

namespace zelmo::stack::sip {

Status TransferClient::Start(const std::shared_ptr<Dialog>& dialog, const HeaderList& headers, Listener listener) {
    const std::shared_ptr<TransferClient> client(new TransferClient(dialog, std::move(listener)));
    const auto lock = dialog->GetEndpoint().Lock();
    Message refer = dialog->CreateRequest("REFER");
    refer.Add(headers);
    if (const Status status = client->SendRefer(refer); status != Status::Success)
        return status;
    client->state_ = SubscriptionState::Sent;
    client->ExpireAfter();
    dialog->AddUsage(client);
    return Status::Success;
}

Status TransferClient::SendRefer(const Message& refer) {
    id_ = refer.Sequence().number;
    return dialog_->GetEndpoint().SendRequest(
        refer, std::bind_front(&TransferClient::ReceiveResponse, Self<TransferClient>(), refer));
}

void TransferClient::ReceiveResponse(Message refer, const Message& response) {
    if (IsProvisional(response.Code()) || state_ == SubscriptionState::Terminated)
        return;
    if (IsSuccess(response.Code())) {
        // A NOTIFY may have overtaken it.
        if (state_ == SubscriptionState::Sent)
            Report(SubscriptionState::Accepted, response);
    } else if (!dialog_->AnswerChallenge(refer, response) || SendRefer(refer) != Status::Success) {
        Report(SubscriptionState::Terminated, response.WasReceived() ? std::optional(response) : std::nullopt);
    }
}

bool TransferClient::ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) {
    const Message& notify = request->GetMessage();
    if (!IsFor(notify, "NOTIFY"))
        return false;
    const auto state = TokenWithParameters::Parse(notify.Find("Subscription-State").value_or(""));
    if (state.token.empty()) {
        request->Respond(kBadRequest, "Missing Subscription-State");
        return true;
    }
    request->Respond(kOk);
    if (const auto expires = state.parameters.Find("expires"))
        ExpireAfter(*expires);
    if (EqualsIgnoringCase(state.token, "terminated"))
        Report(SubscriptionState::Terminated, notify);
    else
        Report(EqualsIgnoringCase(state.token, "active") ? SubscriptionState::Active : SubscriptionState::Pending,
               notify);
    return true;
}

void TransferClient::Report(SubscriptionState state, std::optional<Message> message) {
    state_ = state;
    const bool isLast = state == SubscriptionState::Terminated;
    // The last event takes the listener with it, to be destroyed outside the lock.
    dialog_->GetEndpoint().Loop().Post(
        [listener = isLast ? std::move(listener_) : listener_, state, message = std::move(message)] {
            (*listener)(state, message ? &*message : nullptr);
        });
    if (isLast)
        Terminate();
}

}  // namespace zelmo::stack::sip
