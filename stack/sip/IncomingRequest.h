#pragma once

#include "stack/sip/Dialog.h"

namespace zelmo::stack::sip {

/// A request that a dialog has received, with the transaction that answers it. Any thread may respond.
class IncomingRequest {
public:
    /// The caller holds the SIP lock.
    IncomingRequest(std::shared_ptr<Dialog> dialog, Message request)
        : dialog_(std::move(dialog)),
          message_(std::move(request)),
          transaction_(dialog_->GetEndpoint().CreateServerTransaction(message_, dialog_->LocalTag())) {}

    const Message& GetMessage() const { return message_; }
    const std::shared_ptr<Dialog>& GetDialog() const { return dialog_; }
    ServerTransaction& Transaction() const { return *transaction_; }

    Message CreateResponse(int code, std::string_view reason = {}) const {
        return dialog_->CreateResponse(message_, code, reason);
    }

    /// InvalidOperation once the request has its final response.
    Status Respond(Message response) const {
        const auto lock = dialog_->GetEndpoint().Lock();
        return transaction_->Respond(std::move(response));
    }
    Status Respond(int code, std::string_view reason = {}) const { return Respond(CreateResponse(code, reason)); }

private:
    const std::shared_ptr<Dialog> dialog_;
    const Message message_;
    const std::shared_ptr<ServerTransaction> transaction_;
};

}  // namespace zelmo::stack::sip
