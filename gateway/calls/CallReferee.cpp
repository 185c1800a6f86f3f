#include "gateway/calls/CallReferee.h"

#include "common/Format.h"
#include "gateway/calls/HostText.h"
#include "services/Log.h"

namespace zelmo {
namespace {

namespace sip = stack::sip;

/// Logs what the body raises under the format, which takes the call's name.
bool TryTransfer(const char* format, const char* name, Action body) {
    const ExceptionPtr exception = Attempt(body);
    if (exception)
        LogException(*exception, FormatString(format, name));
    return !exception;
}

}  // namespace

// The session answers a REFER that is left unanswered here with 500.
void ProcessReferRequest(const char* name, std::shared_ptr<sip::InviteSession> session,
                         const std::shared_ptr<sip::IncomingRequest>& refer, ISIPUAManager* manager) {
    const auto referTo = refer->GetMessage().Find("Refer-To");
    if (!referTo) {
        Log(LogModule::General, LogLevel::Warning, nullptr, "call %s received REFER without Refer-To header",
            name ? name : "");
        refer->Respond(sip::kBadRequest, "Refer-To header not found");
        return;
    }
    TryTransfer("cannot transfer call %s", name, [&] {
        const auto referredBy = refer->GetMessage().Find("Referred-By");
        const auto referee = MakeCom<CallReferee>(name, std::move(session), refer, manager);
        CheckHResult(manager->OnReceivedRefer(Bstr(*referTo), referredBy ? Bstr(*referredBy) : Bstr(), referee.Get()),
                     "hr");
    });
}

CallReferee::CallReferee(const char* name, std::shared_ptr<sip::InviteSession> session,
                         std::shared_ptr<sip::IncomingRequest> refer, ISIPUAManager* manager)
    : ComObject("CallReferee"), session_(std::move(session)), refer_(std::move(refer)), manager_(manager) {
    constexpr const char* kFunction = "CallReferee::CallReferee";
    RequireArgument(name, "name", kFunction);
    RequireArgument(session_.get(), "inv", kFunction);
    RequireArgument(refer_.get(), "rdata", kFunction);
    RequireArgument(manager, "sipUAManager", kFunction);
    name_ = name;
}

HRESULT CallReferee::AnswerReferTransaction(long code, BSTR reason) {
    return PublicMethod("CallReferee::AnswerReferTransaction", [&] {
        const std::string reasonText = ReadHostLine(reason, "reason");
        if (sip::IsSuccess(code))
            return Accept(ReadHostCode(code));
        CheckPjStatus(nullptr, sip::IsStatusCode(code) ? refer_->Respond(ReadHostCode(code), reasonText)
                                                       : stack::Status::InvalidArgument);
        return S_OK;
    });
}

HRESULT CallReferee::Accept(int code) {
    const auto lock = session_->Lock();
    if (!TryTransfer("cannot transfer call %s", name_.c_str(), [&] {
            CheckPjStatus("Unable to create xfer UAS", sip::TransferServer::Accept(*refer_, code, subscription_));
        }))
        return E_FAIL;
    TryTransfer("error transferring call %s", name_.c_str(), [&] {
        CheckPjStatus("Unable to send NOTIFY to REFER",
                      subscription_->Notify(sip::SubscriptionState::Active, sip::StatusLine::Of(sip::kTrying)));
    });
    return S_OK;
}

HRESULT CallReferee::Notify(SubscriptionState state, long code, BSTR reason) {
    return PublicMethod("CallReferee::Notify", [&] {
        const auto progress = sip::StatusLine::Of(ReadHostCode(code), ReadHostLine(reason, "reason"));
        const auto lock = session_->Lock();
        Assert(subscription_, "sub != 0");
        // The subscription is a usage of the dialog beside the call, and a BYE ends only the call (RFC 5057): a
        // transferor that hangs up after the 202 still hears the outcome.
        const stack::Status status = subscription_->Notify(static_cast<sip::SubscriptionState>(state), progress);
        const bool wasRefused = status == stack::Status::InvalidArgument || status == stack::Status::InvalidOperation;
        CheckPjStatus(wasRefused ? "Unable to create NOTIFY to REFER" : "unable to send NOTIFY to REFER", status);
    });
}

}  // namespace zelmo
