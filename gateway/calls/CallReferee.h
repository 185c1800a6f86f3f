#pragma once

#include "services/ComObject.h"
#include "stack/sip/invite/InviteSession.h"
#include "stack/sip/transfer/TransferServer.h"

namespace zelmo {

/// Hands a REFER that came inside a call to the call's manager. Name and manager may be null, which refuses it.
void ProcessReferRequest(const char* name, std::shared_ptr<stack::sip::InviteSession> session,
                         const std::shared_ptr<stack::sip::IncomingRequest>& refer, ISIPUAManager* manager);

/// A received REFER, which the host answers and then reports on. Any thread may use it; the SIP lock guards it.
class CallReferee final : public ComObject<IReferee> {
public:
    CallReferee(const char* name, std::shared_ptr<stack::sip::InviteSession> session,
                std::shared_ptr<stack::sip::IncomingRequest> refer, ISIPUAManager* manager);

    HRESULT AnswerReferTransaction(long code, BSTR reason) override;
    HRESULT Notify(SubscriptionState state, long code, BSTR reason) override;

private:
    HRESULT Accept(int code);

    std::string name_;
    const std::shared_ptr<stack::sip::InviteSession> session_;
    const std::shared_ptr<stack::sip::IncomingRequest> refer_;
    const ComPtr<ISIPUAManager> manager_;
    std::shared_ptr<stack::sip::TransferServer> subscription_;  ///< Once the REFER is accepted.
};

}  // namespace zelmo
