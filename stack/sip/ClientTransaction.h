#pragma once

#include "stack/sip/Transport.h"

namespace zelmo::stack::sip {

class Endpoint;

/// Takes the responses to a request, under the SIP lock and never before the request's sender has returned. A timeout
/// comes as a 408 and a transport error as a 503, neither of which WasReceived. There is one final response, except
/// that every 2xx to an INVITE is passed on.
using ResponseHandler = std::function<void(const Message& response)>;

/// Sends one request until it is answered (RFC 3261 section 17.1, RFC 6026). The endpoint owns it; the SIP lock guards
/// it.
class ClientTransaction : public std::enable_shared_from_this<ClientTransaction> {
public:
    /// The request has its Via.
    ClientTransaction(Endpoint& endpoint, Message request, ResponseHandler handler);

    /// What a request shares with its responses.
    static std::string KeyOf(const Message& message);

    Status Start(std::optional<SocketAddress> destination);
    void Receive(const Message& response);

    /// Cancels an INVITE as soon as it has a provisional response, and limits the wait for its final one.
    void Cancel(HeaderList headers = {});

    /// Times out unless the final response comes within the usual limit, whatever provisional ones come first.
    void LimitWait();

    /// Forgets the handler, which may be what keeps this transaction's owner alive.
    void Terminate();

private:
    enum class State {
        Resolving,   ///< Waits for the address of the next hop.
        Calling,     ///< Repeats the request until any response comes.
        Proceeding,  ///< Waits for the final response.
        Accepted,    ///< An INVITE has its 2xx; repeats of it and those of other forks may follow.
        Completed,   ///< Absorbs repeats of the final response.
        Terminated,
    };

    bool IsPending() const { return state_ < State::Accepted; }
    Status Transmit(const SocketAddress& destination);
    void Proceed();
    void Complete(const Message& response);
    void SendCancel();
    void StartTimeout();
    void Fail(int code);

    Endpoint& endpoint_;
    const std::string key_;
    const bool isInvite_;
    std::unique_ptr<Message> request_;  ///< Until the final response.
    ResponseHandler handler_;
    State state_ = State::Resolving;
    Packet packet_;  ///< The request, and later the ACK of an INVITE's failure.
    std::optional<HeaderList> cancelHeaders_;
    bool isWaitLimited_ = false;
    Timer retransmission_;
    Timer deadline_;
};

}  // namespace zelmo::stack::sip
