#pragma once

#include "stack/sip/IncomingRequest.h"

namespace zelmo::stack::sip {

/// The host sees these numbers.
enum class SubscriptionState {
    Null = 0,
    Sent = 1,        ///< Waits for the response to the REFER.
    Accepted = 2,    ///< Waits for the first NOTIFY.
    Pending = 3,     ///< The transferee has yet to decide.
    Active = 4,      ///< The transfer is under way.
    Terminated = 5,  ///< The end.
};

const char* NameOf(SubscriptionState state);

/// What the two ends of a transfer's subscription share (RFC 3515). The SIP lock guards it.
class Subscription : public DialogUsage, public std::enable_shared_from_this<Subscription> {
public:
    static constexpr std::chrono::seconds kLifetime{600};

    /// Announces the methods of transfers.
    static void AddCapabilities(Endpoint& endpoint);

protected:
    explicit Subscription(std::shared_ptr<Dialog> dialog)
        : dialog_(std::move(dialog)), expiry_(dialog_->GetEndpoint().Loop()) {}

    template <class Derived>
    std::shared_ptr<Derived> Self() {
        return std::static_pointer_cast<Derived>(shared_from_this());
    }

    /// Whether it is a request of that method about this subscription.
    bool IsFor(const Message& request, std::string_view method) const;
    /// Calls Expire after the seconds in the text, or after kLifetime if that is less or the text is no number.
    std::chrono::seconds ExpireAfter(std::string_view seconds = {});
    virtual void Expire() = 0;
    void Terminate();
    void Abandon() override;

    const std::shared_ptr<Dialog> dialog_;
    SubscriptionState state_ = SubscriptionState::Null;
    /// The CSeq number of the REFER.
    uint32_t id_ = 0;
    Timer expiry_;
};

}  // namespace zelmo::stack::sip
