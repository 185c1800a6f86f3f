#pragma once

#include "stack/sip/transfer/Subscription.h"

namespace zelmo::stack::sip {

/// Sends a REFER and follows the NOTIFYs that report on it. It may outlast the call.
class TransferClient : public Subscription {
public:
    /// An event, so no lock is held when it runs or is destroyed. The message is the received response or NOTIFY behind
    /// the state, and null when a timer or the transport was. Every NOTIFY is reported; Terminated comes last.
    using Listener = std::function<void(SubscriptionState state, const Message* message)>;

    /// The headers include Refer-To. Any thread may call it, with no lock held.
    static Status Start(const std::shared_ptr<Dialog>& dialog, const HeaderList& headers, Listener listener);

private:
    TransferClient(std::shared_ptr<Dialog> dialog, Listener listener)
        : Subscription(std::move(dialog)), listener_(std::make_shared<Listener>(std::move(listener))) {}

    bool ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) override;
    void Expire() override { Report(SubscriptionState::Terminated, std::nullopt); }

    Status SendRefer(const Message& refer);
    void ReceiveResponse(Message refer, const Message& response);
    void Report(SubscriptionState state, std::optional<Message> message);

    std::shared_ptr<Listener> listener_;
};

}  // namespace zelmo::stack::sip
