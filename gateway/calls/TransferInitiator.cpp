#include "gateway/calls/TransferInitiator.h"

#include "services/Log.h"
#include "services/PublicMethod.h"

namespace zelmo {

namespace sip = stack::sip;

TransferInitiator::TransferInitiator(IReferer* referer, const char* name) : referer_(referer) {
    constexpr const char* kFunction = "TransferInitiator::TransferInitiator";
    RequireArgument(referer, "referer", kFunction);
    RequireArgument(name, "name", kFunction);
    name_ = name;
}

void TransferInitiator::OnEvsubStateChanged(sip::SubscriptionState state, const sip::Message* message) {
    if (state != sip::SubscriptionState::Active && state != sip::SubscriptionState::Terminated)
        return;
    PublicMethod("TransferInitiator::OnEvsubStateChanged", "call " + name_ + " transferer event subscription handler",
                 [&] { Report(state, message); });
}

void TransferInitiator::Report(sip::SubscriptionState state, const sip::Message* message) {
    if (state == sip::SubscriptionState::Terminated) {
        Log(LogModule::General, LogLevel::Debug, nullptr, "call %s transfer client subscription was terminated",
            name_.c_str());
    }
    if (message && !message->IsRequest()) {
        Trace(nullptr, "<< IReferer::OnReferTransactionStateChanged(%i, '%s') %s", message->Code(),
              message->Reason().c_str(), name_.c_str());
        referer_->OnReferTransactionStateChanged(message->Code(), Bstr(message->Reason()));
        return;
    }
    const auto progress = message ? ReadProgress(*message) : sip::StatusLine::Of(sip::kServerInternalError);
    if (!progress)
        return;
    Trace(nullptr, "<< IReferer::OnNotify(%s, %i, '%s') %s", NameOf(state), progress->code, progress->reason.c_str(),
          name_.c_str());
    referer_->OnNotify(static_cast<SubscriptionState>(state), progress->code, Bstr(progress->reason));
}

std::optional<sip::StatusLine> TransferInitiator::ReadProgress(const sip::Message& notify) const {
    const char* fault = "with invalid message/sipfrag content";
    if (notify.Body().empty())
        fault = "request without message body";
    else if (!notify.ContentType().Is("message", "sipfrag"))
        fault = "request with non message/sipfrag content";
    else if (auto progress = sip::StatusLine::Parse(notify.Body()))
        return progress;
    Log(LogModule::General, LogLevel::Warning, nullptr, "call %s received NOTIFY %s", name_.c_str(), fault);
    return std::nullopt;
}

}  // namespace zelmo
