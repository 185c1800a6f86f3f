#include "stack/sip/ServerTransaction.h"

#include "stack/sip/Endpoint.h"

namespace zelmo::stack::sip {

ServerTransaction::ServerTransaction(Endpoint& endpoint, const Message& request, std::string toTag)
    : endpoint_(endpoint),
      key_(KeyOf(request, request.Method())),
      toTag_(std::move(toTag)),
      isInvite_(request.Method() == "INVITE"),
      destination_(ResponseAddress(request)),
      retransmission_(endpoint.Loop()),
      deadline_(endpoint.Loop()) {}

std::string ServerTransaction::KeyOf(const Message& request, std::string_view method) {
    // The branch would do, but for peers of RFC 2543 that send none, and those that use one twice.
    const Via via = request.TopVia().value_or(Via());
    return std::string(method) + ' ' + via.Branch() + ' ' + via.host + ':' + std::to_string(via.port.value_or(0)) +
           ' ' + request.CallId() + ' ' + std::to_string(request.Sequence().number);
}

Status ServerTransaction::Respond(Message response) {
    if (IsAnswered())
        return Status::InvalidOperation;
    AddToTag(response, toTag_);
    lastResponse_.emplace(response, destination_);
    if (IsFinal(response.Code()))
        Complete(response.Code());
    return endpoint_.Udp().Send(*lastResponse_);
}

void ServerTransaction::Repeat() {
    if (lastResponse_)
        endpoint_.Udp().Send(*lastResponse_);
}

void ServerTransaction::Cancel() {
    if (const auto onCancel = handlers_.onCancel; onCancel && !IsAnswered())
        onCancel();
}

void ServerTransaction::Acknowledge() {
    if (state_ == State::Terminated)
        return;
    retransmission_.Stop();
    lastResponse_.reset();
    handlers_ = {};
    // Once the ACK has come, only copies of the INVITE that the network still holds are left to absorb.
    deadline_.Start(kT4, [this] { Terminate(); });
}

void ServerTransaction::Terminate() {
    const auto self = shared_from_this();
    state_ = State::Terminated;
    retransmission_.Stop();
    deadline_.Stop();
    handlers_ = {};
    endpoint_.servers_.erase(key_);
}

void ServerTransaction::Complete(int code) {
    state_ = isInvite_ && IsSuccess(code) ? State::Accepted : State::Completed;
    if (isInvite_)
        retransmission_.StartBackingOff(kT2, [this] { Repeat(); });
    if (state_ == State::Completed)
        handlers_ = {};
    deadline_.Start(kTransactionTimeout, [this] {
        const auto onAckTimeout = handlers_.onAckTimeout;
        Terminate();
        if (onAckTimeout)
            onAckTimeout();
    });
}

void AddToTag(Message& response, std::string_view tag) {
    if (response.Code() != kTrying && response.To().Tag().empty())
        response.Set("To", response.Find("To").value_or("").append(";tag=").append(tag));
}

}  // namespace zelmo::stack::sip
