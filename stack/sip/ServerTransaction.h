#pragma once

#include "stack/sip/Transport.h"

namespace zelmo::stack::sip {

class Endpoint;

/// Answers one request and its repeats (RFC 3261 section 17.2, RFC 6026). The endpoint owns it; the SIP lock guards it.
class ServerTransaction : public std::enable_shared_from_this<ServerTransaction> {
public:
    /// What the user of an INVITE transaction is told, under the SIP lock.
    struct InviteHandlers {
        /// A CANCEL came ahead of the final response, which the user now sends.
        std::function<void()> onCancel;
        /// The 2xx was never acknowledged.
        std::function<void()> onAckTimeout;
    };

    /// The tag goes into the To header of the responses, unless the request has one.
    ServerTransaction(Endpoint& endpoint, const Message& request, std::string toTag);

    /// What a request shares with its repeats; an ACK or a CANCEL also shares it with its INVITE, given that method.
    static std::string KeyOf(const Message& request, std::string_view method);

    void SetInviteHandlers(InviteHandlers handlers) { handlers_ = std::move(handlers); }

    bool IsAnswered() const { return state_ != State::Proceeding; }
    const std::string& ToTag() const { return toTag_; }

    /// InvalidOperation after a final response. One that cannot be sent still counts, so the transaction does end.
    Status Respond(Message response);

    /// Sends the last response again.
    void Repeat();
    void Cancel();
    /// Stops repeating the final response to an INVITE.
    void Acknowledge();
    /// The ACK of a failure belongs to the transaction, that of a 2xx to the dialog.
    bool OwnsAck() const { return state_ == State::Completed; }

    /// Forgets the handlers, which may be what keeps this transaction's user alive.
    void Terminate();

private:
    enum class State {
        Proceeding,  ///< Waits for its user's final response.
        Accepted,    ///< An INVITE has its 2xx, which repeats until the dialog sees the ACK.
        Completed,   ///< Answers repeats of the request; an INVITE's failure repeats until the ACK.
        Terminated,
    };

    void Complete(int code);

    Endpoint& endpoint_;
    const std::string key_;
    const std::string toTag_;
    const bool isInvite_;
    const SocketAddress destination_;
    State state_ = State::Proceeding;
    std::optional<Packet> lastResponse_;
    InviteHandlers handlers_;
    Timer retransmission_;
    Timer deadline_;
};

/// Adds the tag to the response's To header, unless that has one or the response is 100 Trying.
void AddToTag(Message& response, std::string_view tag);

}  // namespace zelmo::stack::sip
