#pragma once

#include <deque>

#include "stack/sip/transfer/Subscription.h"

namespace zelmo::stack::sip {

/// Accepts a REFER and reports on it with NOTIFYs. Any thread may call it.
class TransferServer : public Subscription {
public:
    /// Sends the 2xx. InvalidOperation when the REFER has been answered already.
    static Status Accept(const IncomingRequest& refer, int code, std::shared_ptr<TransferServer>& server);

    /// Sends a NOTIFY as soon as the one before it is answered. Terminated ends the subscription.
    Status Notify(SubscriptionState state, const StatusLine& progress);

private:
    struct Notification {
        std::string subscriptionState;
        StatusLine progress;
    };

    using Subscription::Subscription;

    bool ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) override;
    void Expire() override { Finish("timeout"); }

    std::chrono::seconds Renew(std::string_view seconds = {});
    Status Finish(std::string_view reason);
    Status Queue(std::string subscriptionState);
    Status SendFirst();
    void ReceiveResponse(const Message& response);

    StatusLine progress_;
    EventLoop::TimePoint expiresAt_;
    std::deque<Notification> unanswered_;  ///< The first is on its way.
};

}  // namespace zelmo::stack::sip
