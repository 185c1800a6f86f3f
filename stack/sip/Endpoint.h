#pragma once

#include <memory>
#include <unordered_map>

#include "stack/sip/ClientTransaction.h"
#include "stack/sip/NonceIssuer.h"
#include "stack/sip/Resolver.h"
#include "stack/sip/ServerTransaction.h"

namespace zelmo::stack::sip {

class Dialog;

/// The SIP stack of one gateway: a UDP transport, its transactions and its dialogs.
///
/// Any thread may call it; EventLoop says what runs under the SIP lock. Whoever uses it shares its ownership, so that
/// an object which outlives Close still has an endpoint to be refused by, with Status::InvalidOperation.
class Endpoint : public std::enable_shared_from_this<Endpoint> {
public:
    /// Takes the requests that belong to no transaction and no dialog, as events: no lock is held.
    using RequestHandler = std::function<void(const Message& request)>;

    static Status Create(const std::string& hostName, std::shared_ptr<Endpoint>& endpoint);
    ~Endpoint() { Close(); }

    /// Drops every transaction, dialog, timer and event, and frees the port. The caller does not hold the lock.
    void Close();

    EventLoop& Loop() { return loop_; }
    Transport& Udp() { return transport_; }
    const NonceIssuer& Nonces() const { return nonces_; }
    [[nodiscard]] EventLoop::ScopedLock Lock() const { return loop_.Lock(); }

    void SetRequestHandler(RequestHandler handler);

    /// Adds to the list that the header of this name, Allow or Supported, announces.
    void AddCapability(std::string_view header, std::string_view item);
    bool HasCapability(std::string_view header, std::string_view item) const;
    HeaderList Capabilities() const;

    /// Handles packets, timers and events. Returns once it has handled some, or after the timeout, or when woken.
    Status HandleEvents(Duration timeout);
    void Wake() { loop_.Sockets().Wake(); }

    /// Sends a request in a new transaction, with a new Via. The handler may be empty, and is not called when this
    /// fails. Without a destination (see ResolveNextHop) a host name is looked up in the background.
    Status SendRequest(Message request, ResponseHandler handler, std::optional<SocketAddress> destination = {},
                       std::weak_ptr<ClientTransaction>* started = nullptr);

    /// Sends the response without a transaction, and so once for each copy of the request.
    Status RespondStateless(const Message& request, Message response);
    Status RespondStateless(const Message& request, int code, std::string_view reason = {});

    /// Starts the transaction of a received request, which its caller must answer. The caller holds the lock.
    std::shared_ptr<ServerTransaction> CreateServerTransaction(const Message& request, std::string toTag);

    /// Runs the action with the address of the request's next hop: at once, giving its status, or else after a
    /// lookup, and then a failure goes to onFailure. The caller holds the lock.
    Status WithNextHop(const Message& request, const std::function<Status(const SocketAddress&)>& action,
                       const std::function<void()>& onFailure);

    /// Looks host names up in the background, each with its own result. The handler runs later under the SIP lock, or
    /// at once with every name failed when no lookup can begin. The caller holds the lock.
    void LookUp(std::vector<std::string> names, const Resolver::NamesHandler& handler);
    /// How many lookups of host names, of either kind, have yet to end.
    size_t LookupsInProgress() const;

    /// Writes what is alive to the stack's log: the numbers, and in detail a line for each.
    void Dump(bool detailed) const;

private:
    friend class ClientTransaction;
    friend class Dialog;
    friend class ServerTransaction;

    Endpoint(const std::string& hostName, std::unique_ptr<SocketQueue> sockets);

    void Receive(const Message& message);
    void ReceiveResponse(const Message& response);
    void ReceiveRequest(const Message& request);
    bool PassToTransaction(const Message& request);
    bool PassToDialog(const Message& request);
    std::shared_ptr<ServerTransaction> FindServer(const Message& request, std::string_view method) const;

    EventLoop loop_;
    Transport transport_;
    Resolver resolver_;
    const std::string tagSecret_;
    const NonceIssuer nonces_;
    RequestHandler requestHandler_;
    HeaderList capabilities_;  ///< One entry for each item.
    std::unordered_map<std::string, std::shared_ptr<ClientTransaction>> clients_;
    std::unordered_map<std::string, std::shared_ptr<ServerTransaction>> servers_;
    std::unordered_multimap<std::string, std::shared_ptr<Dialog>> dialogs_;  ///< By Call-ID.
};

}  // namespace zelmo::stack::sip
