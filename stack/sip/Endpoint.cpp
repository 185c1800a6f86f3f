#include "stack/sip/Endpoint.h"

#include <algorithm>

#include "stack/Log.h"
#include "stack/Random.h"
#include "stack/sip/Dialog.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr const char* kEndpointSender = "sip_endpoint";

template <class Table>
void TerminateAll(Table& table) {
    for (const auto& [key, entry] : std::exchange(table, {}))
        entry->Terminate();
}

template <class Table>
void DumpKeys(const char* kind, const Table& table) {
    for (const auto& [key, entry] : table)
        Log(kLogInfo, kEndpointSender, "  %s %s", kind, key.c_str());
}

}  // namespace

Status Endpoint::Create(const std::string& hostName, std::shared_ptr<Endpoint>& endpoint) {
    std::unique_ptr<SocketQueue> sockets;
    const Status status = SocketQueue::Create(sockets);
    if (status == Status::Success)
        endpoint.reset(new Endpoint(hostName, std::move(sockets)));
    return status;
}

Endpoint::Endpoint(const std::string& hostName, std::unique_ptr<SocketQueue> sockets)
    : loop_(std::move(sockets)),
      transport_(loop_, hostName, [this](const Message& message) { Receive(message); }),
      resolver_(loop_),
      tagSecret_(RandomToken()) {}

void Endpoint::Close() {
    transport_.Close();
    loop_.Close();
    resolver_.Close();
    // A usage may hold the host's objects, which are released after the lock.
    std::vector<std::shared_ptr<DialogUsage>> usages;
    {
        const auto lock = Lock();
        for (const auto& [callId, dialog] : std::exchange(dialogs_, {}))
            std::ranges::move(dialog->Abandon(), std::back_inserter(usages));
        TerminateAll(clients_);
        TerminateAll(servers_);
    }
    for (const auto& usage : usages)
        usage->Forget();
}

void Endpoint::SetRequestHandler(RequestHandler handler) {
    const auto lock = Lock();
    requestHandler_ = std::move(handler);
}

void Endpoint::AddCapability(std::string_view header, std::string_view item) {
    const auto lock = Lock();
    capabilities_.push_back({std::string(header), std::string(item)});
}

bool Endpoint::HasCapability(std::string_view header, std::string_view item) const {
    const auto lock = Lock();
    return std::ranges::any_of(
        capabilities_, [&](const Header& entry) { return entry.Is(header) && EqualsIgnoringCase(entry.value, item); });
}

HeaderList Endpoint::Capabilities() const {
    const auto lock = Lock();
    HeaderList headers;
    for (const Header& entry : capabilities_) {
        const auto list = std::ranges::find(headers, entry.name, &Header::name);
        if (list == headers.end())
            headers.push_back(entry);
        else
            list->value.append(", ").append(entry.value);
    }
    return headers;
}

Status Endpoint::HandleEvents(Duration timeout) {
    // An event may let go of the last other owner.
    const auto self = shared_from_this();
    return loop_.IsClosed() ? Status::InvalidOperation : loop_.Run(timeout);
}

Status Endpoint::SendRequest(Message request, ResponseHandler handler, std::optional<SocketAddress> destination,
                             std::weak_ptr<ClientTransaction>* started) {
    const auto lock = Lock();
    if (loop_.IsClosed())
        return Status::InvalidOperation;
    transport_.AddVia(request);
    const auto transaction = std::make_shared<ClientTransaction>(*this, std::move(request), std::move(handler));
    if (started)
        *started = transaction;
    return transaction->Start(destination);
}

Status Endpoint::RespondStateless(const Message& request, Message response) {
    // Every copy of the request must get the same tag (RFC 3261 section 8.2.7).
    const size_t tag = std::hash<std::string>()(tagSecret_ + ServerTransaction::KeyOf(request, request.Method()));
    AddToTag(response, std::to_string(tag));
    const auto lock = Lock();
    return transport_.Send(Packet(response, ResponseAddress(request)));
}

Status Endpoint::RespondStateless(const Message& request, int code, std::string_view reason) {
    return RespondStateless(request, request.CreateResponse(code, reason));
}

std::shared_ptr<ServerTransaction> Endpoint::CreateServerTransaction(const Message& request, std::string toTag) {
    auto transaction = std::make_shared<ServerTransaction>(*this, request, std::move(toTag));
    servers_.emplace(ServerTransaction::KeyOf(request, request.Method()), transaction);
    return transaction;
}

Status Endpoint::WithNextHop(const Message& request, const std::function<Status(const SocketAddress&)>& action,
                             const std::function<void()>& onFailure) {
    if (Resolver::NeedsLookup(request)) {
        return resolver_.Lookup(request, [=](Status status, const SocketAddress& destination) {
            if (status != Status::Success || action(destination) != Status::Success)
                onFailure();
        });
    }
    SocketAddress destination;
    const Status status = ResolveNextHop(request, destination);
    return status == Status::Success ? action(destination) : status;
}

void Endpoint::LookUp(std::vector<std::string> names, const Resolver::NamesHandler& handler) {
    if (const Status status = resolver_.Lookup(names, handler); status != Status::Success) {
        std::vector<ResolvedName> failed;
        for (std::string& name : names)
            failed.push_back({std::move(name), status, {}});
        handler(std::move(failed));
    }
}

size_t Endpoint::LookupsInProgress() const {
    const auto lock = Lock();
    return resolver_.Pending();
}

void Endpoint::Dump(bool detailed) const {
    const auto lock = Lock();
    Log(kLogInfo, kEndpointSender,
        "socket %s: %zu client transactions, %zu server transactions, %zu dialogs, %zu timers",
        transport_.LocalAddress().ToString().c_str(), clients_.size(), servers_.size(), dialogs_.size(),
        loop_.TimerCount());
    if (!detailed)
        return;
    DumpKeys("client transaction", clients_);
    DumpKeys("server transaction", servers_);
    DumpKeys("dialog", dialogs_);
}

void Endpoint::Receive(const Message& message) {
    {
        const auto lock = Lock();
        loop_.EndWaiting();
        if (const auto& fault = message.Fault())
            RespondStateless(message, fault->code, fault->reason);
        else if (message.IsRequest())
            ReceiveRequest(message);
        else
            ReceiveResponse(message);
    }
    // Ahead of the next packet, so that the repeat of a new request finds the transaction that its handler made.
    loop_.DeliverEvents();
}

void Endpoint::ReceiveResponse(const Message& response) {
    const auto found = clients_.find(ClientTransaction::KeyOf(response));
    // Only our own Via may come back: one more shows that the response went astray (RFC 3261 section 8.1.3.3).
    if (response.FindAll("Via").size() > 1)
        Log(kLogDebug, kEndpointSender, "dropping %s with more than one Via", response.Describe().c_str());
    else if (found == clients_.end())
        Log(kLogDebug, kEndpointSender, "dropping stray %s", response.Describe().c_str());
    else
        std::shared_ptr(found->second)->Receive(response);
}

void Endpoint::ReceiveRequest(const Message& request) {
    if (PassToTransaction(request) || PassToDialog(request))
        return;
    if (requestHandler_)
        loop_.Post([handler = requestHandler_, request] { handler(request); });
}

bool Endpoint::PassToTransaction(const Message& request) {
    if (request.Method() == "ACK") {
        const auto invite = FindServer(request, "INVITE");
        if (!invite || !invite->OwnsAck())
            return false;
        invite->Acknowledge();
        return true;
    }
    if (const auto transaction = FindServer(request, request.Method())) {
        transaction->Repeat();
        return true;
    }
    if (request.Method() != "CANCEL")
        return false;
    const auto cancelled = FindServer(request, "INVITE");
    // RFC 3261 section 9.2.
    if (!cancelled) {
        RespondStateless(request, kCallDoesNotExist);
        return true;
    }
    CreateServerTransaction(request, cancelled->ToTag())->Respond(request.CreateResponse(kOk));
    cancelled->Cancel();
    return true;
}

bool Endpoint::PassToDialog(const Message& request) {
    const bool isNew = request.To().Tag().empty();
    const auto [first, last] = dialogs_.equal_range(request.CallId());
    const auto found = std::find_if(first, last, [&](const auto& entry) {
        return isNew ? request.Method() == "INVITE" && entry.second->BeganWith(request) : entry.second->Owns(request);
    });
    if (isNew && found == last)
        return false;
    if (isNew)
        RespondStateless(request, kLoopDetected);
    else if (found != last)
        std::shared_ptr(found->second)->Receive(request);
    else if (request.Method() != "ACK")
        RespondStateless(request, kCallDoesNotExist);
    return true;
}

std::shared_ptr<ServerTransaction> Endpoint::FindServer(const Message& request, std::string_view method) const {
    const auto found = servers_.find(ServerTransaction::KeyOf(request, method));
    return found == servers_.end() ? nullptr : found->second;
}

}  // namespace zelmo::stack::sip
