// The value of From, To, Contact, Route and Record-Route (RFC 3261 sections 20.10 and 25.1): a URI in angle brackets,
// with or without a display name, or a bare URI, then the header's parameters.
#include <algorithm>

#include "stack/sip/Fields.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

constexpr auto kNowhere = std::string_view::npos;
/// Each parameter is looked for among those before it, so a value as long as a datagram would stall the caller.
constexpr size_t kLongestValue = 2048;

/// Just past the closing quote of the quoted string that the text begins with; kNowhere when it never closes, or
/// holds a line break or a zero byte that no backslash escapes (RFC 3261 section 25.1).
size_t EndOfQuotedString(std::string_view text) {
    for (size_t i = 1; i < text.size(); ++i) {
        const bool isEscape = text[i] == '\\' && i + 1 < text.size();
        const char c = text[isEscape ? ++i : i];
        if (c == '\r' || c == '\n' || (c == '\0' && !isEscape))
            return kNowhere;
        if (c == '"' && !isEscape)
            return i + 1;
    }
    return kNowhere;
}

/// The first '<' that stands outside quotes, or the end; kNowhere when a quote never closes.
size_t OpeningBracket(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<')
            return i;
        if (text[i] != '"')
            continue;
        const size_t end = EndOfQuotedString(text.substr(i));
        if (end == kNowhere)
            return kNowhere;
        i += end - 1;
    }
    return text.size();
}

/// A name before the address is a quoted string, or words without quotes. Words beyond tokens, such as "Bell,
/// Alexander", are let pass, since a name is never read.
bool IsDisplayName(std::string_view name) {
    if (name.starts_with('"'))
        return EndOfQuotedString(name) == name.size();
    return name.find_first_of(std::string_view("\"<>\r\n\0", 6)) == kNowhere;
}

/// gen-value: a token, a host or a quoted string.
bool IsParameterValue(std::string_view value) {
    if (value.starts_with('"'))
        return EndOfQuotedString(value) == value.size();
    return !value.empty() && std::ranges::all_of(value, [](char c) {
        return IsToken(std::string_view(&c, 1)) || c == ':' || c == '[' || c == ']';
    });
}

/// The parameters behind the address, each after a ';'.
std::optional<Parameters> ReadParameters(std::string_view text) {
    text = Trim(text);
    Parameters parameters;
    if (text.empty())
        return parameters;
    if (!text.starts_with(';'))
        return std::nullopt;
    for (const std::string_view parameter : Split(text, ';')) {
        const size_t equals = parameter.find('=');
        const std::string_view name = Trim(parameter.substr(0, equals));
        const std::string_view value = equals == kNowhere ? "" : Trim(parameter.substr(equals + 1));
        if (!IsToken(name) || (equals != kNowhere && !IsParameterValue(value)))
            return std::nullopt;
        parameters.Set(name, value);
    }
    return parameters;
}

}  // namespace

std::optional<NameAddress> NameAddress::Parse(std::string_view text) {
    text = Trim(text);
    const size_t opening = text.size() > kLongestValue ? kNowhere : OpeningBracket(text);
    if (opening == kNowhere)
        return std::nullopt;
    std::string_view name;
    std::string_view address;
    std::string_view rest;
    if (opening < text.size()) {
        const size_t closing = text.find('>', opening);
        if (closing == kNowhere)
            return std::nullopt;
        name = Trim(text.substr(0, opening));
        address = text.substr(opening + 1, closing - opening - 1);
        rest = text.substr(closing + 1);
    } else {
        // Without angle brackets the URI can hold no ';', ',' or '?' (RFC 3261 section 20).
        const size_t end = std::min(text.find(';'), text.size());
        address = Trim(text.substr(0, end));
        rest = text.substr(end);
        if (address.find_first_of(",?\">") != kNowhere)
            return std::nullopt;
    }
    auto uri = IsDisplayName(name) ? Uri::Parse(address) : std::nullopt;
    auto parameters = uri ? ReadParameters(rest) : std::nullopt;
    if (!parameters)
        return std::nullopt;
    return NameAddress{std::string(name), std::move(*uri), std::move(*parameters)};
}

std::optional<NameAddress> NameAddress::ParseAddress(std::string_view text) {
    text = Trim(text);
    return text.find('<') == std::string_view::npos ? Parse('<' + std::string(text) + '>') : Parse(text);
}

std::string NameAddress::ToString() const {
    return (displayName.empty() ? "<" : displayName + " <") + uri.ToString() + '>' + parameters.ToString();
}

}  // namespace zelmo::stack::sip
