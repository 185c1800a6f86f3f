#pragma once

#include "common/Host.h"
#include "stack/sip/transfer/TransferClient.h"

namespace zelmo {

/// Tells the host how a transfer that it asked for is going. Its subscription owns it, and calls it on the
/// signalization thread.
class TransferInitiator {
public:
    /// Raises for a null argument.
    TransferInitiator(IReferer* referer, const char* name);

    void OnEvsubStateChanged(stack::sip::SubscriptionState state, const stack::sip::Message* message);

private:
    void Report(stack::sip::SubscriptionState state, const stack::sip::Message* message);
    std::optional<stack::sip::StatusLine> ReadProgress(const stack::sip::Message& notify) const;

    std::string name_;
    const ComPtr<IReferer> referer_;
};

}  // namespace zelmo
