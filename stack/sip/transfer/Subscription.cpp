#include "stack/sip/transfer/Subscription.h"

#include "stack/sip/RequestChecks.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {

const char* NameOf(SubscriptionState state) {
    constexpr const char* kNames[] = {"NULL", "SENT", "ACCEPTED", "PENDING", "ACTIVE", "TERMINATED"};
    return kNames[static_cast<int>(state)];
}

void Subscription::AddCapabilities(Endpoint& endpoint) {
    for (const char* method : {"SUBSCRIBE", "NOTIFY", "REFER"})
        endpoint.AddCapability("Allow", method);
}

bool Subscription::IsFor(const Message& request, std::string_view method) const {
    if (request.Method() != method)
        return false;
    const auto event = TokenWithParameters::Parse(request.Find("Event").value_or(""));
    // The id may be left out for the first REFER of a dialog, whose subscription is asked first.
    const auto id = event.parameters.Find("id");
    return EqualsIgnoringCase(event.token, kReferPackage) && (!id || ParseNumber<uint32_t>(*id) == id_);
}

std::chrono::seconds Subscription::ExpireAfter(std::string_view seconds) {
    const auto given = ParseNumber<uint32_t>(seconds);
    const auto lifetime = given ? std::min(std::chrono::seconds(*given), kLifetime) : kLifetime;
    expiry_.Start(lifetime, [this] { shared_from_this()->Expire(); });
    return lifetime;
}

void Subscription::Terminate() {
    Abandon();
    dialog_->RemoveUsage(*this);
}

void Subscription::Abandon() {
    state_ = SubscriptionState::Terminated;
    expiry_.Stop();
}

}  // namespace zelmo::stack::sip
