#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack/SocketAddress.h"
#include "stack/sip/Fields.h"
#include "stack/sip/StatusCode.h"

namespace zelmo::stack::sip {

struct Header {
    /// As it stands in the message.
    std::string name;
    std::string value;

    /// Compares with a full name, without regard to case. A compact name such as "m" counts as its full name.
    bool Is(std::string_view fullName) const;
    /// Whether it prints as one header and no more.
    bool IsWellFormed() const;
};

using HeaderList = std::vector<Header>;

/// A SIP request or response, as a plain value.
///
/// Headers stay text, in their order and spelling, because the host is shown them that way; the typed accessors parse
/// on demand. Each Via, Contact, Route and Record-Route value is a header of its own. Content-Length is not among
/// the headers: it is checked by Parse and written by Print.
class Message {
public:
    /// Nothing for a packet that cannot be answered: a malformed response, or a malformed request without a usable
    /// Via, From, To, Call-ID and CSeq. A request that is malformed but can be answered has its Fault. The local
    /// address is the one of this host that the packet came to.
    static std::optional<Message> Parse(std::string_view packet, const SocketAddress& source = {},
                                        const SocketAddress& local = {});

    /// A request with Max-Forwards and these four headers. The transport adds the Via.
    static Message CreateRequest(const Uri& target, const NameAddress& from, const NameAddress& to,
                                 std::string_view callId, const CSeq& sequence);

    /// A response to this request (RFC 3261 section 8.2.6), with the standard phrase where the reason is empty, and
    /// the request's local address. Whoever sends it adds the To tag.
    Message CreateResponse(int code, std::string_view reason = {}) const;

    bool IsRequest() const { return status_.code == 0; }
    /// Of a malformed request, the status of the response that refuses it: 505 for another version of SIP, else 400
    /// with a reason that names the first fault. Nothing for a well-formed message.
    const std::optional<StatusLine>& Fault() const { return fault_; }
    /// Of a response, the method of its request.
    const std::string& Method() const { return method_; }
    const Uri& RequestUri() const { return requestUri_; }
    const StatusLine& GetStatusLine() const { return status_; }
    int Code() const { return status_.code; }
    const std::string& Reason() const { return status_.reason; }

    /// False for a message made here, such as the 408 that stands for a timeout.
    bool WasReceived() const { return source_ != SocketAddress(); }
    const SocketAddress& Source() const { return source_; }
    /// The address of this host that a received message came to, which a response to it leaves from (RFC 3581
    /// section 4); 0.0.0.0 when that is not known.
    const SocketAddress& LocalAddress() const { return local_; }

    const HeaderList& Headers() const { return headers_; }
    HeaderList& Headers() { return headers_; }
    /// The value of the first header of that name.
    std::optional<std::string> Find(std::string_view name) const;
    /// The value of every header of that name.
    std::vector<std::string> FindAll(std::string_view name) const;
    /// The items of a comma-separated list such as Require, from every header of that name.
    std::vector<std::string> FindItems(std::string_view name) const;
    bool HasItem(std::string_view name, std::string_view item) const;

    void Add(std::string_view name, std::string_view value);
    void Add(const HeaderList& headers);
    /// Replaces the value of the first header of that name, or adds one.
    void Set(std::string_view name, std::string_view value);
    /// Removes every header of that name.
    void Remove(std::string_view name);

    // A parsed message has each of these. In one that is being built, what is missing reads as empty.
    NameAddress From() const { return Typed<NameAddress>("From").value_or(NameAddress()); }
    NameAddress To() const { return Typed<NameAddress>("To").value_or(NameAddress()); }
    std::string CallId() const { return Find("Call-ID").value_or(""); }
    CSeq Sequence() const { return Typed<CSeq>("CSeq").value_or(CSeq()); }

    std::optional<Via> TopVia() const { return Typed<Via>("Via"); }
    /// The first Contact, unless it is "*" or malformed.
    std::optional<NameAddress> Contact() const { return Typed<NameAddress>("Contact"); }

    /// Gives a request its Route headers and, where the first hop is a strict router, another request URI.
    void SetRouteSet(const std::vector<std::string>& routeSet);
    bool IsStrictlyRouted() const { return strictlyRouted_; }

    /// The CANCEL of this INVITE, or the ACK of its failure: they repeat its Via and follow its route.
    Message CreateCompanion(std::string_view method) const;

    MediaType ContentType() const { return MediaType::Parse(Find("Content-Type").value_or("")); }
    const std::string& Body() const { return body_; }
    void SetBody(std::string_view contentType, std::string body);

    std::string Print() const;
    /// One line for logs: "Request msg INVITE/cseq=7" or "Response msg 180/INVITE/cseq=7".
    std::string Describe() const;

private:
    friend class MessageParser;

    Message() = default;

    template <class Field>
    std::optional<Field> Typed(std::string_view name) const {
        const auto value = Find(name);
        return value ? Field::Parse(*value) : std::nullopt;
    }

    std::string method_;
    Uri requestUri_;
    StatusLine status_;
    HeaderList headers_;
    std::string body_;
    SocketAddress source_;
    SocketAddress local_;
    std::optional<StatusLine> fault_;
    bool strictlyRouted_ = false;
};

}  // namespace zelmo::stack::sip
