#include "stack/sip/invite/ReliableResponses.h"

#include <algorithm>

#include "stack/Random.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

/// Leaves room to count up below 2^31.
constexpr uint32_t kFirstSequenceLimit = 1 << 30;

bool HasBody(const Message& message) {
    return !message.Body().empty();
}

}  // namespace

ReliableResponses::ReliableResponses(std::shared_ptr<IncomingRequest> invite, Handlers handlers)
    : invite_(std::move(invite)),
      handlers_(std::move(handlers)),
      sequence_(RandomNumber() % kFirstSequenceLimit),
      retransmission_(invite_->GetDialog()->GetEndpoint().Loop()),
      deadline_(invite_->GetDialog()->GetEndpoint().Loop()) {}

Status ReliableResponses::Send(Message response) {
    // A 2xx waits only for a session description to be acknowledged (section 3).
    const bool awaitsDescription =
        (unacknowledged_ && HasBody(*unacknowledged_)) || std::ranges::any_of(waiting_, HasBody);
    if (IsSuccess(response.Code()) && !awaitsDescription) {
        Stop();
        return handlers_.send(response);
    }
    waiting_.push_back(std::move(response));
    return unacknowledged_ ? Status::Success : SendNext();
}

void ReliableResponses::ReceivePrack(const IncomingRequest& prack) {
    if (!Acknowledges(prack.GetMessage())) {
        prack.Respond(kCallDoesNotExist);
        return;
    }
    prack.Respond(kOk);
    unacknowledged_.reset();
    retransmission_.Stop();
    deadline_.Stop();
    if (!waiting_.empty())
        SendNext();
}

void ReliableResponses::Stop() {
    waiting_.clear();
    retransmission_.Stop();
    deadline_.Stop();
}

bool ReliableResponses::Acknowledges(const Message& prack) const {
    const std::string value = prack.Find("RAck").value_or("");
    const auto words = Split(value, ' ');
    return unacknowledged_ && words.size() == 3 && ParseNumber<uint32_t>(words[0]) == sequence_ &&
           ParseNumber<uint32_t>(words[1]) == invite_->GetMessage().Sequence().number && words[2] == "INVITE";
}

Status ReliableResponses::SendNext() {
    Message response = std::move(waiting_.front());
    waiting_.pop_front();
    if (IsProvisional(response.Code())) {
        response.Add("Require", kReliableOption);
        response.Add("RSeq", std::to_string(++sequence_));
        unacknowledged_ = response;
        retransmission_.StartBackingOff(kTransactionTimeout, [this] { invite_->Respond(*unacknowledged_); });
        deadline_.Start(kTransactionTimeout, handlers_.onTimeout);
    }
    return handlers_.send(response);
}

}  // namespace zelmo::stack::sip
