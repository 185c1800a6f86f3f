// Cuts a datagram into start line, headers and body (RFC 3261 section 7). oSIP's own message parser would lose the
// order and spelling of the headers, and take multipart bodies apart.
#include <algorithm>

#include "stack/sip/Message.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {

class MessageParser {
public:
    explicit MessageParser(std::string_view packet) : rest_(packet) {}

    std::optional<Message> Parse(const SocketAddress& source) {
        rest_.remove_prefix(std::min(rest_.find_first_not_of("\r\n"), rest_.size()));
        if (!ReadStartLine() || !ReadHeaders() || !CheckMandatoryHeaders() || !ReadBody())
            return std::nullopt;
        message_.source_ = source;
        return std::move(message_);
    }

private:
    /// Nothing at the end of the packet, and for a line with a zero byte or a stray CR in it.
    std::optional<std::string_view> ReadLine() {
        const size_t end = rest_.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return BreaksLine(line) ? std::nullopt : std::optional(line);
    }

    bool ReadStartLine() {
        const auto line = ReadLine();
        if (!line)
            return false;
        if (auto status = StatusLine::Parse(*line)) {
            message_.status_ = std::move(*status);
            return true;
        }
        const auto words = Split(*line, ' ');
        if (words.size() != 3 || !IsToken(words[0]) || !EqualsIgnoringCase(words[2], "SIP/2.0"))
            return false;
        const auto uri = Uri::Parse(words[1]);
        message_.method_ = words[0];
        message_.requestUri_ = uri.value_or(Uri());
        return uri.has_value();
    }

    bool ReadHeaders() {
        HeaderList unfolded;
        for (auto line = ReadLine(); line; line = ReadLine()) {
            if (line->empty()) {
                for (const Header& header : unfolded)
                    Keep(header);
                return true;
            }
            if ((line->starts_with(' ') || line->starts_with('\t')) && !unfolded.empty()) {
                unfolded.back().value.append(" ").append(Trim(*line));
                continue;
            }
            const size_t colon = line->find(':');
            const auto name = Trim(line->substr(0, colon));
            if (colon == std::string_view::npos || !IsToken(name))
                return false;
            unfolded.push_back({std::string(name), std::string(Trim(line->substr(colon + 1)))});
        }
        return false;
    }

    void Keep(const Header& header) {
        if (header.Is("Via") || header.Is("Contact") || header.Is("Route") || header.Is("Record-Route")) {
            for (const auto value : Split(header.value, ','))
                message_.Add(header.name, value);
        } else {
            message_.Add(header.name, Trim(header.value));
        }
    }

    bool CheckMandatoryHeaders() {
        for (const char* name : {"From", "To", "Call-ID", "CSeq"}) {
            if (message_.FindAll(name).size() != 1)
                return false;
        }
        const auto sequence = message_.Typed<CSeq>("CSeq");
        if (!sequence || (message_.IsRequest() && sequence->method != message_.method_))
            return false;
        message_.method_ = sequence->method;
        return message_.TopVia() && message_.Typed<NameAddress>("From") && message_.Typed<NameAddress>("To") &&
               !message_.CallId().empty();
    }

    /// Over UDP the length may be left out, and bytes beyond it are discarded (section 18.3).
    bool ReadBody() {
        const auto lengths = message_.FindAll("Content-Length");
        const auto length = lengths.empty() ? rest_.size() : ParseNumber(lengths.front());
        if (lengths.size() > 1 || !length || *length > rest_.size())
            return false;
        message_.Remove("Content-Length");
        message_.body_ = rest_.substr(0, *length);
        return true;
    }

    std::string_view rest_;
    Message message_;
};

std::optional<Message> Message::Parse(std::string_view packet, const SocketAddress& source) {
    return MessageParser(packet).Parse(source);
}

}  // namespace zelmo::stack::sip
