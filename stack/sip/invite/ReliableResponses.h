#pragma once

#include <deque>

#include "stack/sip/IncomingRequest.h"

namespace zelmo::stack::sip {

constexpr const char* kReliableOption = "100rel";

/// Sends the provisional responses to one INVITE reliably, one at a time (RFC 3262). The SIP lock guards it.
class ReliableResponses {
public:
    struct Handlers {
        /// Sends a response for the first time.
        std::function<Status(const Message&)> send;
        /// A response got no PRACK.
        std::function<void()> onTimeout;
    };

    ReliableResponses(std::shared_ptr<IncomingRequest> invite, Handlers handlers);

    /// A provisional response or a 2xx, which may have to wait for a PRACK.
    Status Send(Message response);
    /// Answers the PRACK, and sends what was waiting for it.
    void ReceivePrack(const IncomingRequest& prack);
    /// Sends nothing more.
    void Stop();

private:
    bool Acknowledges(const Message& prack) const;
    Status SendNext();

    const std::shared_ptr<IncomingRequest> invite_;
    const Handlers handlers_;
    uint32_t sequence_;
    std::optional<Message> unacknowledged_;
    std::deque<Message> waiting_;
    Timer retransmission_;
    Timer deadline_;
};

}  // namespace zelmo::stack::sip
