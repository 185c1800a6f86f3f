// The structured header values, as plain values. oSIP reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo::stack::sip {

constexpr uint16_t kDefaultPort = 5060;

/// The ";name=value" pairs behind a URI or a header value. Names are compared without regard to case.
class Parameters {
public:
    /// The value, which is empty for a parameter such as "lr".
    std::optional<std::string> Find(std::string_view name) const;
    /// Replaces the parameter, or appends it.
    void Set(std::string_view name, std::string_view value = {});
    /// Each with its leading ';'.
    std::string ToString() const;

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

/// A URI of any scheme, read by the grammar of RFC 3261 section 25: a sip or sips URI in full, any other as an
/// absoluteURI. Only sip and sips URIs have a user, a host, a port, parameters and headers.
class Uri {
public:
    /// A bare URI: no display name and no angle brackets.
    static std::optional<Uri> Parse(std::string_view text);

    /// In lower case, since schemes compare without regard to case (RFC 3261 section 19.1.4).
    const std::string& Scheme() const { return scheme_; }
    /// With its escapes resolved.
    const std::string& User() const { return user_; }
    /// An IPv6 address without its brackets.
    const std::string& Host() const { return host_; }
    std::optional<uint16_t> Port() const { return port_; }
    std::optional<std::string> Parameter(std::string_view name) const { return parameters_.Find(name); }
    /// Whether it has headers, behind a '?'.
    bool HasHeaders() const { return headersStart_ < text_.size(); }

    /// Does nothing to a URI that has no host.
    void SetHostAndPort(const std::string& host, uint16_t port);

    const std::string& ToString() const { return text_; }
    /// As in a request line, where the headers have no place.
    std::string ToRequestUri() const { return text_.substr(0, headersStart_); }

private:
    /// Reads what follows "sip:" or "sips:", from that position of the text.
    bool ReadSipParts(size_t start);
    bool ReadHostAndPort(std::string_view text);

    std::string text_;
    std::string scheme_;
    std::string user_;
    std::string host_;
    std::optional<uint16_t> port_;
    Parameters parameters_;
    /// Where host and port stand in the text, and where the headers begin.
    size_t hostStart_ = 0;
    size_t hostEnd_ = 0;
    size_t headersStart_ = std::string::npos;
};

/// The value of From, To, Contact, Route and Record-Route.
struct NameAddress {
    std::string displayName;
    Uri uri;
    Parameters parameters;

    /// A header's value: without angle brackets, the parameters are the header's. The Contact "*" gives nothing.
    static std::optional<NameAddress> Parse(std::string_view text);
    /// An address as a person writes it: without angle brackets, the parameters are the URI's.
    static std::optional<NameAddress> ParseAddress(std::string_view text);

    /// Empty when there is none.
    std::string Tag() const { return parameters.Find("tag").value_or(""); }
    std::string ToString() const;
};

struct Via {
    std::string transport = "UDP";
    std::string host;
    std::optional<uint16_t> port;
    Parameters parameters;

    static std::optional<Via> Parse(std::string_view text);

    std::string Branch() const { return parameters.Find("branch").value_or(""); }
    std::string ToString() const;
};

struct CSeq {
    uint32_t number = 0;
    std::string method;

    static std::optional<CSeq> Parse(std::string_view text);

    std::string ToString() const { return std::to_string(number) + ' ' + method; }
};

/// A value such as that of Event or Subscription-State: a word, then parameters.
struct TokenWithParameters {
    std::string token;
    Parameters parameters;

    static TokenWithParameters Parse(std::string_view text);
};

/// The value of Content-Type.
struct MediaType {
    std::string type;
    std::string subtype;
    /// As written, from the first ';' on.
    std::string parameters;

    static MediaType Parse(std::string_view text);

    /// Compares without regard to case.
    bool Is(std::string_view otherType, std::string_view otherSubtype) const;
};

/// The first line of a response, and the body of a transfer's NOTIFY.
struct StatusLine {
    int code = 0;
    std::string reason;

    /// Reads the first line of the text.
    static std::optional<StatusLine> Parse(std::string_view text);
    /// With the standard phrase where the reason is empty.
    static StatusLine Of(int code, std::string_view reason = {});

    /// With its line end.
    std::string ToString() const;
};

}  // namespace zelmo::stack::sip
