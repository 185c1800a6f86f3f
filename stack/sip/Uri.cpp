// URIs by the grammar of RFC 3261 sections 19.1 and 25.1. A '@' can stand nowhere in a sip URI but at the end of its
// user part, so the grammar reads each URI one way only, and every part of the stack finds the same host in it.
#include <arpa/inet.h>

#include <algorithm>

#include "stack/sip/Fields.h"
#include "stack/sip/Text.h"

namespace zelmo::stack::sip {
namespace {

// What each part may hold beyond the unreserved characters and escapes.
/// user-unreserved, and the '#' of a telephone-subscriber's local number, which phones dial as "*97#".
constexpr std::string_view kUserCharacters = "&=+$,;?/#";
constexpr std::string_view kPasswordCharacters = "&=+$,";
constexpr std::string_view kParameterCharacters = "[]/:&+$";
constexpr std::string_view kHeaderCharacters = "[]/?:+$";
/// Of an absoluteURI: the reserved characters, and '#' again, for the local numbers of tel URIs (RFC 3966).
constexpr std::string_view kOpaqueCharacters = ";/?:@&=+$,#";

bool IsAlpha(char c) {
    return IsAlphanumeric(c) && !IsDigit(c);
}

bool IsScheme(std::string_view text) {
    return !text.empty() && IsAlpha(text.front()) &&
           std::ranges::all_of(text, [](char c) { return IsAlphanumeric(c) || c == '+' || c == '-' || c == '.'; });
}

/// The pieces between the separators, the empty ones too.
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t end; (end = text.find(separator)) != std::string_view::npos; text.remove_prefix(end + 1))
        pieces.push_back(text.substr(0, end));
    pieces.push_back(text);
    return pieces;
}

bool IsDomainLabel(std::string_view label) {
    return !label.empty() && IsAlphanumeric(label.front()) && IsAlphanumeric(label.back()) &&
           std::ranges::all_of(label, [](char c) { return IsAlphanumeric(c) || c == '-'; });
}

bool IsHostName(std::string_view host) {
    if (host.ends_with('.'))
        host.remove_suffix(1);
    const auto labels = Pieces(host, '.');
    return std::ranges::all_of(labels, IsDomainLabel) && IsAlpha(labels.back().front());
}

bool IsIpv4Address(std::string_view host) {
    const auto numbers = Pieces(host, '.');
    return numbers.size() == 4 && std::ranges::all_of(numbers, [](std::string_view number) {
               return !number.empty() && number.size() <= 3 && std::ranges::all_of(number, IsDigit);
           });
}

bool IsIpv6Address(std::string_view address) {
    in6_addr parsed{};
    return inet_pton(AF_INET6, std::string(address).c_str(), &parsed) == 1;
}

/// A user's escapes resolved, but for "%00", which stays as it is written.
std::string Unescaped(std::string_view text) {
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t escaped = text[i] == '%' ? ParseNumber<uint8_t>(text.substr(i + 1, 2), 16).value_or(0) : 0;
        unescaped += escaped ? static_cast<char>(escaped) : text[i];
        i += escaped ? 2 : 0;
    }
    return unescaped;
}

}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !IsScheme(text.substr(0, colon)))
        return std::nullopt;
    Uri uri;
    uri.text_ = text;
    uri.scheme_ = text.substr(0, colon);
    std::ranges::transform(uri.scheme_, uri.scheme_.begin(), ToLower);
    if (uri.scheme_ == "sip" || uri.scheme_ == "sips")
        return uri.ReadSipParts(colon + 1) ? std::optional(std::move(uri)) : std::nullopt;
    const std::string_view rest = text.substr(colon + 1);
    return !rest.empty() && IsMadeOf(rest, kOpaqueCharacters) ? std::optional(std::move(uri)) : std::nullopt;
}

bool Uri::ReadSipParts(size_t start) {
    const std::string_view text = text_;
    if (const size_t at = text.find('@', start); at != std::string_view::npos) {
        const std::string_view userInfo = text.substr(start, at - start);
        const std::string_view user = userInfo.substr(0, userInfo.find(':'));
        const std::string_view password = userInfo.substr(std::min(user.size() + 1, userInfo.size()));
        if (user.empty() || !IsMadeOf(user, kUserCharacters) || !IsMadeOf(password, kPasswordCharacters))
            return false;
        user_ = Unescaped(user);
        start = at + 1;
    }
    hostStart_ = start;
    hostEnd_ = std::min(text.find_first_of(";?", start), text.size());
    headersStart_ = std::min(text.find('?', start), text.size());
    if (!ReadHostAndPort(text.substr(hostStart_, hostEnd_ - hostStart_)))
        return false;

    // A peer that ends its URI with a ';' is common enough to be forgiven the empty parameter.
    const std::string_view parameters = text.substr(hostEnd_, headersStart_ - hostEnd_);
    for (const std::string_view parameter : Pieces(parameters.substr(std::min<size_t>(1, parameters.size())), ';')) {
        const size_t equals = parameter.find('=');
        const std::string_view name = parameter.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? "" : parameter.substr(equals + 1);
        if (parameter.empty())
            continue;
        if (name.empty() || !IsMadeOf(name, kParameterCharacters) || !IsMadeOf(value, kParameterCharacters) ||
            (equals != std::string_view::npos && value.empty()))
            return false;
        parameters_.Set(name, value);
    }
    if (!HasHeaders())
        return true;
    return std::ranges::all_of(Pieces(text.substr(headersStart_ + 1), '&'), [](std::string_view header) {
        const size_t equals = header.find('=');
        return equals != 0 && equals != std::string_view::npos &&
               IsMadeOf(header.substr(0, equals), kHeaderCharacters) &&
               IsMadeOf(header.substr(equals + 1), kHeaderCharacters);
    });
}

bool Uri::ReadHostAndPort(std::string_view text) {
    std::string_view port;
    bool hasPort = false;
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || !IsIpv6Address(text.substr(1, close - 1)))
            return false;
        host_ = text.substr(1, close - 1);
        hasPort = close + 1 < text.size();
        if (hasPort && text[close + 1] != ':')
            return false;
        port = text.substr(std::min(close + 2, text.size()));
    } else {
        const size_t colon = text.find(':');
        host_ = text.substr(0, colon);
        if (!IsIpv4Address(host_) && !IsHostName(host_))
            return false;
        hasPort = colon != std::string_view::npos;
        port = hasPort ? text.substr(colon + 1) : "";
    }
    if (!hasPort)
        return true;
    port_ = ParseNumber<uint16_t>(port);
    return port_.has_value();
}

void Uri::SetHostAndPort(const std::string& host, uint16_t port) {
    if (host_.empty())
        return;
    std::string text = text_;
    const bool isIpv6 = host.find(':') != std::string::npos;
    text.replace(hostStart_, hostEnd_ - hostStart_, (isIpv6 ? '[' + host + ']' : host) + ':' + std::to_string(port));
    if (auto moved = Parse(text))
        *this = std::move(*moved);
}

}  // namespace zelmo::stack::sip
