#include "stack/sip/ClientTransaction.h"

#include "stack/sip/Endpoint.h"

namespace zelmo::stack::sip {

ClientTransaction::ClientTransaction(Endpoint& endpoint, Message request, ResponseHandler handler)
    : endpoint_(endpoint),
      key_(KeyOf(request)),
      isInvite_(request.Method() == "INVITE"),
      request_(std::make_unique<Message>(std::move(request))),
      handler_(std::move(handler)),
      retransmission_(endpoint.Loop()),
      deadline_(endpoint.Loop()) {}

std::string ClientTransaction::KeyOf(const Message& message) {
    return message.Method() + ' ' + message.TopVia().value_or(Via()).Branch();
}

Status ClientTransaction::Start(std::optional<SocketAddress> destination) {
    const auto transmit = [self = shared_from_this()](const SocketAddress& address) {
        return self->state_ == State::Resolving ? self->Transmit(address) : Status::Success;
    };
    const Status status =
        destination ? transmit(*destination) : endpoint_.WithNextHop(*request_, transmit, [self = shared_from_this()] {
            self->Fail(kServiceUnavailable);
        });
    if (status != Status::Success)
        return status;
    endpoint_.clients_.emplace(key_, shared_from_this());
    StartTimeout();
    return Status::Success;
}

void ClientTransaction::Receive(const Message& response) {
    const int code = response.Code();
    if (state_ == State::Completed && isInvite_ && IsFailure(code))
        endpoint_.Udp().Send(packet_);
    const bool isFurtherSuccess = state_ == State::Accepted && IsSuccess(code);
    if (!IsPending() && !isFurtherSuccess)
        return;
    const ResponseHandler handler = handler_;
    if (IsProvisional(code))
        Proceed();
    else if (IsPending())
        Complete(response);
    if (handler)
        handler(response);
}

void ClientTransaction::Cancel(HeaderList headers) {
    if (!IsPending() || cancelHeaders_)
        return;
    cancelHeaders_ = std::move(headers);
    if (state_ == State::Proceeding)
        SendCancel();
}

void ClientTransaction::Terminate() {
    const auto self = shared_from_this();
    state_ = State::Terminated;
    retransmission_.Stop();
    deadline_.Stop();
    handler_ = nullptr;
    endpoint_.clients_.erase(key_);
}

Status ClientTransaction::Transmit(const SocketAddress& destination) {
    packet_ = Packet(*request_, destination);
    if (const Status status = endpoint_.Udp().Send(packet_); status != Status::Success)
        return status;
    state_ = State::Calling;
    retransmission_.StartBackingOff(isInvite_ ? kTransactionTimeout : kT2, [this] { endpoint_.Udp().Send(packet_); });
    return Status::Success;
}

void ClientTransaction::Proceed() {
    if (std::exchange(state_, State::Proceeding) == State::Proceeding || !isInvite_)
        return;
    // A phone may ring for as long as the caller likes.
    retransmission_.Stop();
    if (!isWaitLimited_)
        deadline_.Stop();
    if (cancelHeaders_)
        SendCancel();
}

void ClientTransaction::Complete(const Message& response) {
    retransmission_.Stop();
    deadline_.Start(isInvite_ ? kTransactionTimeout : kT4, [this] { Terminate(); });
    const auto request = std::move(request_);
    const SocketAddress destination = std::exchange(packet_, {}).destination;
    state_ = isInvite_ && IsSuccess(response.Code()) ? State::Accepted : State::Completed;
    if (state_ == State::Accepted)
        return;
    handler_ = nullptr;
    if (isInvite_) {
        Message ack = request->CreateCompanion("ACK");
        ack.Set("To", response.Find("To").value_or(""));
        packet_ = Packet(ack, destination);
        endpoint_.Udp().Send(packet_);
    }
}

void ClientTransaction::SendCancel() {
    Message cancel = request_->CreateCompanion("CANCEL");
    cancel.Add(*cancelHeaders_);
    // Its own outcome does not matter: the INVITE's does.
    std::make_shared<ClientTransaction>(endpoint_, std::move(cancel), nullptr)->Start(packet_.destination);
    LimitWait();
}

void ClientTransaction::LimitWait() {
    isWaitLimited_ = true;
    StartTimeout();
}

void ClientTransaction::StartTimeout() {
    if (IsPending())
        deadline_.Start(kTransactionTimeout, [this] { Fail(kRequestTimeout); });
}

void ClientTransaction::Fail(int code) {
    if (!IsPending())
        return;
    const Message response = request_->CreateResponse(code);
    const ResponseHandler handler = handler_;
    Terminate();
    if (handler)
        handler(response);
}

}  // namespace zelmo::stack::sip
