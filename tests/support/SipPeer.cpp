#include "tests/support/SipPeer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

sockaddr_in NativeAddress(const std::string& host, int port) {
    return {AF_INET, htons(static_cast<uint16_t>(port)), {inet_addr(host.c_str())}, {}};
}

std::string Line(const std::string& name, const std::string& value) {
    return name + ": " + value + "\r\n";
}

std::string Copy(const SipText& message, std::initializer_list<const char*> names) {
    std::string lines;
    for (const char* name : names) {
        for (const std::string& value : message.Headers(name))
            lines += Line(name, value);
    }
    return lines;
}

std::string SequenceLine(const SipText& message, const std::string& method) {
    return Line("CSeq", std::to_string(std::stoi(message.Header("CSeq"))) + ' ' + method);
}

bool HasTag(const std::string& address) {
    return address.find(";tag=") != std::string::npos;
}

// By recvmsg rather than recvfrom: ThreadSanitizer takes a packet received by recv or recvmsg, though not by
// recvfrom, to order what the gateway wrote before sending it ahead of what the test reads once it has come, as the
// kernel does.
std::optional<SipText> ReceiveWaiting(int socket, std::vector<char>& buffer) {
    sockaddr_in source{};
    iovec space{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &space;
    message.msg_iovlen = 1;
    const ssize_t size = recvmsg(socket, &message, MSG_DONTWAIT);
    if (size < 0)
        return std::nullopt;
    return SipText{std::string(buffer.data(), size),
                   std::string(inet_ntoa(source.sin_addr)) + ':' + std::to_string(ntohs(source.sin_port))};
}

}  // namespace

std::string SipText::Header(const std::string& name) const {
    const auto values = Headers(name);
    return values.empty() ? "" : values.front();
}

std::vector<std::string> SipText::Headers(const std::string& name) const {
    const std::string opening = "\r\n" + name + ": ";
    const size_t end = text.find("\r\n\r\n");
    std::vector<std::string> values;
    for (size_t at = text.find(opening); at < end; at = text.find(opening, at)) {
        at += opening.size();
        values.push_back(text.substr(at, text.find('\r', at) - at));
    }
    return values;
}

std::vector<std::string> SipContent::AllHeaders(const std::string& contact) const {
    std::vector<std::string> lines = headers;
    const auto addUnlessGiven = [&](const std::string& name, const std::string& value) {
        if (std::ranges::none_of(headers, [&](const std::string& line) { return line.starts_with(name); }))
            lines.push_back(name + ' ' + value);
    };
    addUnlessGiven("Contact:", '<' + contact + '>');
    if (!body.empty())
        addUnlessGiven("Content-Type:", "application/sdp");
    return lines;
}

std::string Sdp(int port, const std::string& host) {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=call\r\nc=IN IP4 " + host + "\r\nt=0 0\r\nm=audio " +
           std::to_string(port) + " RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";
}

SipPeer::SipPeer(const std::string& host, int port, SipDestination destination)
    : address_(host + ':' + std::to_string(port)),
      destination_(std::move(destination)),
      socket_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in local = NativeAddress(host, port);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("cannot bind " + address_);
    NewCall();
}

SipPeer::~SipPeer() {
    close(socket_);
}

void SipPeer::Send(const std::string& packet) const {
    const sockaddr_in remote = NativeAddress(destination_.host, destination_.port);
    sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
}

void SipPeer::Connect() {
    const sockaddr_in remote = NativeAddress(destination_.host, destination_.port);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
        throw std::runtime_error("cannot connect " + address_ + " to " + destination_.host);
}

void SipPeer::NewCall() {
    callId_ = "call-" + std::to_string(++serial_) + '@' + address_;
    local_ = '<' + Uri() + '>';
    remote_ = '<' + destination_.Uri() + '>';
}

SipText SipPeer::Compose(const std::string& method, const SipContent& content) {
    const std::string via = NewVia();
    return Finish(RequestLine(method) + via + Line("From", local_ + ";tag=" + tag) + Line("To", remote_) +
                      Line("Call-ID", callId_) + Line("CSeq", std::to_string(serial_) + ' ' + method),
                  content);
}

SipText SipPeer::Request(const std::string& method, const SipContent& content) {
    SipText request = Compose(method, content);
    Send(request.text);
    return request;
}

SipText SipPeer::Respond(const SipText& request, const std::string& status, const SipContent& content) {
    const std::string to = request.Header("To");
    SipText response = Finish("SIP/2.0 " + status + "\r\n" + Copy(request, {"Via", "From", "Call-ID", "CSeq"}) +
                                  Line("To", HasTag(to) ? to : to + ";tag=" + tag),
                              content);
    Send(response.text);
    return response;
}

void SipPeer::Ack(const SipText& response, const SipContent& content) {
    const std::string via = response.text.starts_with("SIP/2.0 2") ? NewVia() : Copy(response, {"Via"});
    Send(Finish(RequestLine("ACK") + via + Copy(response, {"From", "To", "Call-ID"}) + SequenceLine(response, "ACK"),
                content)
             .text);
}

void SipPeer::Cancel(const SipText& invite) {
    Send(Finish(RequestLine("CANCEL") + Copy(invite, {"Via", "From", "To", "Call-ID"}) + SequenceLine(invite, "CANCEL"),
                {})
             .text);
}

SipText SipPeer::Expect(const std::string& start) {
    SipText message = ReceiveNew();
    while (message.text.starts_with("SIP/2.0 100") && !start.starts_with("100"))
        message = ReceiveNew();
    if (!message.text.starts_with(start) && !message.text.starts_with("SIP/2.0 " + start))
        throw std::runtime_error("expected " + start + ", but received:\n" + message.text);
    Learn(message);
    return message;
}

std::optional<SipText> SipPeer::Poll() {
    if (early_.empty()) {
        // The method is one that nobody handles, so that its answer does not depend on what the other side is doing.
        const std::string probe = "probe-" + std::to_string(++serial_);
        Send(Finish(RequestLine("PROBE") + NewVia() + Line("From", local_) + Line("To", destination_.Uri()) +
                        Line("Call-ID", probe) + Line("CSeq", "1 PROBE"),
                    {})
                 .text);
        for (SipText message = Receive(); message.Header("Call-ID") != probe; message = Receive()) {
            if (!message.text.starts_with("SIP/2.0 100"))
                early_.push_back(std::move(message));
        }
    }
    if (early_.empty())
        return std::nullopt;
    SipText first = ReceiveNew();
    Learn(first);
    return first;
}

void SipPeer::ExpectNothing() {
    // Twice, because a timer that is due runs only after the packets that were waiting.
    for (int round = 0; round < 2; ++round) {
        if (const auto message = Poll())
            throw std::runtime_error("expected nothing, but received:\n" + message->text);
    }
}

int SipPeer::CopiesOf(const SipText& message) {
    ExpectNothing();
    return copies_[message.text];
}

std::string SipPeer::RequestLine(const std::string& method) const {
    return method + ' ' + destination_.Uri() + " SIP/2.0\r\n";
}

std::string SipPeer::NewVia() {
    return Line("Via", "SIP/2.0/UDP " + address_ + ";branch=z9hG4bK-" + std::to_string(++serial_));
}

SipText SipPeer::Finish(std::string head, const SipContent& content) const {
    for (const std::string& line : content.AllHeaders(Uri()))
        head += line + "\r\n";
    return {head + Line("Content-Length", std::to_string(content.body.size())) + "\r\n" + content.body};
}

SipText SipPeer::ReceiveNew() {
    if (early_.empty())
        return Receive();
    SipText message = std::move(early_.front());
    early_.pop_front();
    return message;
}

SipText SipPeer::Receive() {
    std::vector<char> buffer(65536);
    SipText message;
    const auto receive = [&] {
        if (whileWaiting)
            whileWaiting();
        while (auto received = ReceiveWaiting(socket_, buffer)) {
            message = std::move(*received);
            sources_.insert(message.source);
            if (++copies_[message.text] == 1)
                return true;
        }
        return false;
    };
    if (!WaitUntil(receive))
        throw std::runtime_error("no SIP message came to " + address_);
    return message;
}

void SipPeer::Learn(const SipText& message) {
    if (!message.Header("CSeq").ends_with("INVITE"))
        return;
    if (message.text.starts_with("SIP/2.0 1") || message.text.starts_with("SIP/2.0 2")) {
        remote_ = message.Header("To");
    } else if (message.text.starts_with("INVITE") && !HasTag(message.Header("To"))) {
        callId_ = message.Header("Call-ID");
        local_ = message.Header("To");
        remote_ = message.Header("From");
    }
}

}  // namespace zelmo::test
