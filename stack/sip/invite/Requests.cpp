// The requests inside a call.
#include "stack/sip/invite/InviteSession.h"
#include "stack/sip/invite/SdpBody.h"

namespace zelmo::stack::sip {

Status InviteSession::SendRequest(std::string_view method, std::string_view contentType, std::string body) {
    const auto lock = Lock();
    if (state_ == InviteState::Null || state_ == InviteState::Disconnected)
        return Status::InvalidOperation;
    Message request = dialog_->CreateRequest(method);
    if (method == "UPDATE")
        sessionTimer_.Offer(request);
    if (!contentType.empty())
        request.SetBody(contentType, std::move(body));
    return dialog_->Send(request, std::bind_front(&InviteSession::ReceiveResponse, shared_from_this()));
}

void InviteSession::ReceiveResponse(const Message& response) {
    if (response.Method() == "BYE") {
        Disconnect(response.GetStatusLine(), &response);
        return;
    }
    Notify([response](InviteListener& listener) { listener.OnResponse(response); });
    if (response.Method() != "UPDATE")
        return;
    if (IsSuccess(response.Code())) {
        dialog_->RefreshTarget(response);
        TakeSessionTimer(response, true);
    } else if (RefusesMethod(response.Code())) {
        sessionTimer_.RefuseUpdates();
    } else {
        EndIfPeerIsGone(response);
    }
}

bool InviteSession::ReceiveRequest(const std::shared_ptr<IncomingRequest>& request) {
    const std::string& method = request->GetMessage().Method();
    if (method == "INVITE")
        ReceiveReinvite(request);
    else if (method == "BYE")
        ReceiveBye(*request);
    else if (method == "PRACK" && reliable_)
        reliable_->ReceivePrack(*request);
    else if (method == "PRACK")
        request->Respond(kCallDoesNotExist);
    else if (method == "UPDATE")
        ReceiveUpdate(request);
    else if (method == "INFO" || method == "REFER")
        PassToListener(request);
    else if (method == "OPTIONS")
        ReceiveOptions(*request);
    else
        return false;
    return true;
}

void InviteSession::ReceiveUpdate(const std::shared_ptr<IncomingRequest>& request) {
    const Message& update = request->GetMessage();
    std::optional<Message> refusal = CheckSdpBody(update);
    if (!refusal)
        refusal = SessionTimer::Refuse(update);
    if (refusal) {
        request->Respond(*refusal);
    } else if (HasSdp(update)) {
        // An UPDATE must be answered at once, and the host's answer to an offer may take its time.
        request->Respond(kNotAcceptableHere);
    } else {
        dialog_->RefreshTarget(update);
        sessionTimer_.Learn(update);
        Message ok = request->CreateResponse(kOk);
        sessionTimer_.Answer(update, ok);
        request->Respond(ok);
        TakeSessionTimer(ok, false);
    }
    PassToListener(request);
}

// RFC 3261 section 11.2: a re-INVITE would be taken, so the answer is 200, and the host hears nothing of it.
void InviteSession::ReceiveOptions(const IncomingRequest& request) const {
    Message ok = request.CreateResponse(kOk);
    DescribeCapabilities(dialog_->GetEndpoint(), ok);
    request.Respond(std::move(ok));
}

void InviteSession::PassToListener(const std::shared_ptr<IncomingRequest>& request) {
    Notify([request](InviteListener& listener) { listener.OnRequest(request); });
    PostInOrder([request] { request->Respond(kServerInternalError); });
}

}  // namespace zelmo::stack::sip
