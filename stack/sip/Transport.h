#pragma once

#include <functional>
#include <memory>

#include "stack/sip/EventLoop.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

/// Called with every new request once its Via is filled in, under the SIP lock. It may change that Via.
using ViaHook = void (*)(Message& request);
/// Asked before every packet is sent, under the SIP lock: 0 drops it, and the stack is none the wiser.
using SendFilter = int (*)();

/// For all transports of the process; null removes the hook.
void SetViaHook(ViaHook hook);
void pjsip_udp_transport_set_send_filter(SendFilter filter);

/// A message as it goes on the wire. A retransmission sends the same packet again.
struct Packet {
    Packet() = default;
    Packet(const Message& message, const SocketAddress& address);

    std::string text;
    std::string description;
    SocketAddress destination;
    /// The address of this host that it leaves from: a response's request came to it, a request's Via names it.
    /// 0.0.0.0 leaves the choice to the system.
    SocketAddress source;
};

/// Sees every message first when it comes and last when it goes.
struct MessageLog {
    /// Runs with no lock held, on the thread that handles events. It may rewrite the message.
    std::function<void(std::string_view packet, Message& message)> onReceived;
    /// Runs under the SIP lock, on the sending thread, ahead of the send filter.
    std::function<void(const Packet& packet)> onSending;
};

/// Where the responses to a received request go (RFC 3261 section 18.2.2, RFC 3581).
SocketAddress ResponseAddress(const Message& request);

/// SIP over one UDP socket. The SIP lock guards it.
class Transport {
public:
    /// Takes each well-formed message, with no lock held.
    using Receiver = std::function<void(const Message&)>;

    /// The host name stands in the Via of a transport that is bound to every address, until the hook knows better.
    Transport(EventLoop& loop, std::string hostName, Receiver receiver)
        : loop_(loop), hostName_(std::move(hostName)), receiver_(std::move(receiver)) {}

    Status Open(const SocketAddress& local);
    /// Frees the port. The caller does not hold the lock.
    void Close();
    /// 0.0.0.0:0 unless it is open.
    SocketAddress LocalAddress() const;

    void SetMessageLog(MessageLog log);

    /// Gives a new request its Via, with a fresh branch, in place of any that it had.
    void AddVia(Message& request) const;
    Status Send(const Packet& packet) const;

private:
    void Receive(const Datagram& datagram);

    EventLoop& loop_;
    const std::string hostName_;
    const Receiver receiver_;
    std::shared_ptr<QueuedSocket> socket_;
    MessageLog log_;
};

}  // namespace zelmo::stack::sip
