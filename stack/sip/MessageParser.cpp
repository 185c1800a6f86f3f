// Cuts a datagram into start line, headers and body (RFC 3261 section 7), and finds what is malformed in it. oSIP's
// own message parser would lose the order and spelling of the headers, and take multipart bodies apart.
#include <algorithm>

#include "stack/sip/Message.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr std::string_view kVersion = "SIP/2.0";
constexpr std::string_view kAddressHeaders[] = {"Contact", "Route", "Record-Route"};

/// Whether the line holds a CR, or a zero byte anywhere but in a quoted-pair, which may stand for any byte except CR
/// and LF (RFC 3261 section 25.1).
bool IsBroken(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size() && line[i + 1] != '\r')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == '\r' || c == '\0')
            return true;
    }
    return false;
}

/// "SIP/" 1*DIGIT "." 1*DIGIT (RFC 3261 section 25.1).
bool IsVersion(std::string_view text) {
    if (!EqualsIgnoringCase(text.substr(0, 4), "SIP/"))
        return false;
    text.remove_prefix(4);
    const size_t dot = text.find('.');
    const auto isNumber = [](std::string_view digits) {
        return !digits.empty() && std::ranges::all_of(digits, IsDigit);
    };
    return dot != std::string_view::npos && isNumber(text.substr(0, dot)) && isNumber(text.substr(dot + 1));
}

}  // namespace

class MessageParser {
public:
    explicit MessageParser(std::string_view packet) : rest_(packet) {}

    std::optional<Message> Parse(const SocketAddress& source, const SocketAddress& local) {
        rest_.remove_prefix(std::min(rest_.find_first_not_of("\r\n"), rest_.size()));
        const auto startLine = ReadLine();
        isResponse_ = startLine && EqualsIgnoringCase(startLine->substr(0, 4), "SIP/");
        if (isResponse_)
            ReadStatusLine(*startLine);
        else if (startLine)
            ReadRequestLine(*startLine);
        if (startLine) {
            ReadHeaders();
            ReadBody();
        }
        CheckHeaders();
        if (fault_ && (isResponse_ || !IsAnswerable()))
            return std::nullopt;
        message_.source_ = source;
        message_.local_ = local;
        message_.fault_ = std::move(fault_);
        return std::move(message_);
    }

private:
    /// Keeps the first fault, which the response names.
    void Fault(std::string_view reason, int code = kBadRequest) {
        if (!fault_)
            fault_ = StatusLine::Of(code, reason);
    }

    /// Nothing at the end of the packet.
    std::optional<std::string_view> ReadLine() {
        const size_t end = rest_.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    }

    void ReadStatusLine(std::string_view line) {
        auto status = IsBroken(line) ? std::nullopt : StatusLine::Parse(line);
        if (status)
            message_.status_ = std::move(*status);
        else
            Fault("Malformed Status-Line");
    }

    /// Method SP Request-URI SP SIP-Version, with single blanks (RFC 3261 section 25.1).
    void ReadRequestLine(std::string_view line) {
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        const std::string_view version = line.substr(last + 1);
        if (IsBroken(line) || first == last || line.find("  ") != std::string_view::npos ||
            !IsToken(line.substr(0, first)))
            return Fault("Malformed Request-Line");
        if (!EqualsIgnoringCase(version, kVersion))
            return IsVersion(version) ? Fault({}, kVersionNotSupported) : Fault("Malformed Request-Line");
        message_.method_ = line.substr(0, first);
        const auto uri = Uri::Parse(line.substr(first + 1, last - first - 1));
        if (!uri)
            return Fault("Malformed Request-URI");
        // Headers belong to a URI that a request is made from, never to the request's own (RFC 3261 section 19.1.1).
        if (uri->HasHeaders())
            Fault("Request-URI with headers");
        message_.requestUri_ = *uri;
    }

    void ReadHeaders() {
        HeaderList unfolded;
        bool isBroken = false;
        auto line = ReadLine();
        for (; line && !line->empty(); line = ReadLine()) {
            const bool continues = line->starts_with(' ') || line->starts_with('\t');
            if (continues && !unfolded.empty() && !isBroken && !IsBroken(*line)) {
                unfolded.back().value.append(" ").append(Trim(*line));
                continue;
            }
            // The broken line and its continuations are left out, so that no response repeats them.
            const size_t colon = line->find(':');
            const auto name = Trim(line->substr(0, colon));
            isBroken = continues || IsBroken(*line) || colon == std::string_view::npos || !IsToken(name);
            if (isBroken)
                Fault("Malformed header line");
            else
                unfolded.push_back({std::string(name), std::string(Trim(line->substr(colon + 1)))});
        }
        for (const Header& header : unfolded)
            Keep(header);
        if (!line)
            Fault("Message without end of headers");
    }

    void Keep(const Header& header) {
        if (header.Is("Via") || header.Is("Contact") || header.Is("Route") || header.Is("Record-Route")) {
            for (const auto value : Split(header.value, ','))
                message_.Add(header.name, value);
        } else {
            message_.Add(header.name, Trim(header.value));
        }
    }

    /// Over UDP the length may be left out, and bytes beyond it are discarded (section 18.3).
    void ReadBody() {
        const auto lengths = message_.FindAll("Content-Length");
        const auto length = lengths.empty() ? rest_.size() : ParseNumber(lengths.front());
        message_.Remove("Content-Length");
        if (lengths.size() > 1)
            Fault("Duplicate Content-Length");
        else if (!length)
            Fault("Malformed Content-Length");
        else if (*length > rest_.size())
            Fault("Content-Length beyond the body");
        else
            message_.body_ = rest_.substr(0, *length);
    }

    void CheckHeaders() {
        if (message_.FindAll("Via").empty())
            Fault("Missing Via");
        for (const char* name : {"From", "To", "Call-ID", "CSeq"}) {
            if (const size_t count = message_.FindAll(name).size(); count != 1)
                Fault(std::string(count == 0 ? "Missing " : "Duplicate ") + name);
        }
        const auto sequence = message_.Typed<CSeq>("CSeq");
        if (!sequence)
            Fault("Malformed CSeq");
        else if (isResponse_ || message_.method_.empty())
            message_.method_ = sequence->method;
        else if (sequence->method != message_.method_)
            Fault("CSeq method does not match");
        if (std::ranges::any_of(message_.FindAll("Via"), [](const auto& via) { return !Via::Parse(via); }))
            Fault("Malformed Via");
        for (const char* name : {"From", "To"}) {
            if (!message_.Typed<NameAddress>(name))
                Fault(std::string("Malformed ") + name);
        }
        if (message_.CallId().empty())
            Fault("Malformed Call-ID");
        for (const std::string_view name : kAddressHeaders) {
            const auto values = message_.FindAll(name);
            if (std::ranges::any_of(values, [&](const auto& value) {
                    return !NameAddress::Parse(value) && !(name == "Contact" && value == "*");
                }))
                Fault("Malformed " + std::string(name));
        }
    }

    /// Whether a response can be built (RFC 3261 section 8.2.6.2). It is sent where the Via says, and matched by the
    /// Via and the CSeq; it repeats the other headers as they came, readable or not. An ACK gets none.
    bool IsAnswerable() const {
        return message_.TopVia() && message_.Find("From") && message_.Find("To") && !message_.CallId().empty() &&
               message_.Typed<CSeq>("CSeq") && message_.method_ != "ACK";
    }

    std::string_view rest_;
    Message message_;
    bool isResponse_ = false;
    std::optional<StatusLine> fault_;
};

std::optional<Message> Message::Parse(std::string_view packet, const SocketAddress& source,
                                      const SocketAddress& local) {
    return MessageParser(packet).Parse(source, local);
}

}  // namespace zelmo::stack::sip
