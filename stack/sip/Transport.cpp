#include "stack/sip/Transport.h"

#include <atomic>

#include "stack/Log.h"
#include "stack/Random.h"

namespace zelmo::stack::sip {
namespace {

constexpr const char* kTransportSender = "sip_transport";
constexpr const char* kBranchCookie = "z9hG4bK";

std::atomic<ViaHook> viaHook = nullptr;
std::atomic<SendFilter> sendFilter = nullptr;

/// Tells the sender, through the responses, where its request came from.
void NoteSourceInVia(Message& request) {
    Via via = request.TopVia().value_or(Via());
    const std::string host = request.Source().Host();
    const bool asksForPort = via.parameters.Find("rport").has_value();
    if (!asksForPort && via.host == host)
        return;
    if (asksForPort)
        via.parameters.Set("rport", std::to_string(request.Source().port));
    via.parameters.Set("received", host);
    request.Set("Via", via.ToString());
}

/// Where the peer expects the message from. A client whose socket is connected, or a NAT, hears a response from no
/// other address than the one its request went to (RFC 3581 section 4); a proxy that sees a request come from another
/// address than its Via names takes it for one behind a NAT (RFC 3261 section 18.2.1).
SocketAddress SourceOf(const Message& message) {
    if (!message.IsRequest())
        return message.LocalAddress();
    const std::optional<Via> via = message.TopVia();
    return via ? SocketAddress::Parse(via->host).value_or(SocketAddress()) : SocketAddress();
}

bool IsKeepAlive(std::string_view packet) {
    return packet.find_first_not_of(std::string_view("\r\n \0", 4)) == std::string_view::npos;
}

}  // namespace

void SetViaHook(ViaHook hook) {
    viaHook = hook;
}

void pjsip_udp_transport_set_send_filter(SendFilter filter) {
    sendFilter = filter;
}

Packet::Packet(const Message& message, const SocketAddress& address)
    : text(message.Print()), description(message.Describe()), destination(address), source(SourceOf(message)) {}

SocketAddress ResponseAddress(const Message& request) {
    SocketAddress address = request.Source();
    if (const auto via = request.TopVia(); via && !via->parameters.Find("rport"))
        address.port = via->port.value_or(kDefaultPort);
    return address;
}

Status Transport::Open(const SocketAddress& local) {
    const auto lock = loop_.Lock();
    if (socket_ || loop_.IsClosed())
        return Status::InvalidOperation;
    UdpSocket socket;
    if (const Status status = socket.Open(local); status != Status::Success)
        return status;
    if (const Status status = socket.ReportDestinations(); status != Status::Success)
        return status;
    return loop_.Sockets().Add(
        std::move(socket), QueuedSocket::kLargestPacket, [this](const Datagram& datagram) { Receive(datagram); },
        socket_);
}

void Transport::Close() {
    auto lock = loop_.Lock();
    const auto socket = std::exchange(socket_, nullptr);
    lock.unlock();
    if (socket)
        socket->Close();
}

SocketAddress Transport::LocalAddress() const {
    const auto lock = loop_.Lock();
    return socket_ ? socket_->LocalAddress() : SocketAddress();
}

void Transport::SetMessageLog(MessageLog log) {
    const auto lock = loop_.Lock();
    log_ = std::move(log);
}

void Transport::AddVia(Message& request) const {
    const SocketAddress local = LocalAddress();
    Via via;
    via.host = local.ip == 0 ? hostName_ : local.Host();
    via.port = local.port;
    via.parameters.Set("rport");
    via.parameters.Set("branch", kBranchCookie + RandomToken(24));
    HeaderList& headers = request.Headers();
    if (!headers.empty() && headers.front().Is("Via"))
        headers.erase(headers.begin());
    headers.insert(headers.begin(), {"Via", via.ToString()});
    if (const ViaHook hook = viaHook)
        hook(request);
}

Status Transport::Send(const Packet& packet) const {
    if (!socket_)
        return Status::InvalidOperation;
    if (log_.onSending)
        log_.onSending(packet);
    if (const SendFilter filter = sendFilter; filter && filter() == 0)
        return Status::Success;
    auto length = static_cast<ssize_t>(packet.text.size());
    const Status status = pj_ioqueue_sendto(*socket_, packet.text.data(), length, 0, packet.destination, packet.source);
    if (status == Status::Success || status == Status::Pending)
        return Status::Success;
    Log(kLogWarning, kTransportSender, "cannot send %s to %s: %s", packet.description.c_str(),
        packet.destination.ToString().c_str(), Describe(status).c_str());
    return status;
}

void Transport::Receive(const Datagram& datagram) {
    const std::string_view packet(reinterpret_cast<const char*>(datagram.bytes.data()), datagram.bytes.size());
    if (IsKeepAlive(packet))
        return;
    auto message = Message::Parse(packet, datagram.source, datagram.destination);
    if (!message) {
        Log(kLogInfo, kTransportSender, "dropping a malformed packet of %zu bytes from %s", packet.size(),
            datagram.source.ToString().c_str());
        return;
    }
    if (message->IsRequest())
        NoteSourceInVia(*message);
    auto lock = loop_.Lock();
    const auto onReceived = log_.onReceived;
    lock.unlock();
    if (onReceived)
        onReceived(packet, *message);
    receiver_(*message);
}

}  // namespace zelmo::stack::sip
