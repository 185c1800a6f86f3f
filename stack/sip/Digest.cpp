#include "stack/sip/Digest.h"

#include <osipparser2/osip_md5.h>

#include "stack/Text.h"

namespace zelmo::stack::sip {
namespace {

struct Parameter {
    std::string_view name;
    std::string AuthHeader::*value;
    bool quoted;
};

constexpr Parameter kParameters[] = {
    {"username", &AuthHeader::username, true},
    {"realm", &AuthHeader::realm, true},
    {"nonce", &AuthHeader::nonce, true},
    {"uri", &AuthHeader::uri, true},
    {"response", &AuthHeader::response, true},
    {"opaque", &AuthHeader::opaque, true},
    {"stale", &AuthHeader::stale, false},
    {"algorithm", &AuthHeader::algorithm, false},
    {"cnonce", &AuthHeader::cnonce, true},
    {"qop", &AuthHeader::qop, false},
    {"nc", &AuthHeader::nc, false},
};

/// Takes a token or a quoted string, and the comma behind it, off the front.
std::string TakeValue(std::string_view& text) {
    text = Trim(text);
    if (!text.starts_with('"'))
        return std::string(Trim(TakeUntil(text, ",")));
    std::string value;
    size_t position = 1;
    for (; position < text.size() && text[position] != '"'; ++position) {
        if (text[position] == '\\' && position + 1 < text.size())
            ++position;
        value += text[position];
    }
    text.remove_prefix(position);
    TakeUntil(text, ",");
    return value;
}

/// A quoted string cannot hold a line break, not even an escaped one.
std::string Quote(std::string_view value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c == '\r' || c == '\n' ? ' ' : c;
    }
    return quoted + '"';
}

}  // namespace

AuthHeader AuthHeader::Parse(std::string_view text) {
    AuthHeader header;
    text = Trim(text);
    header.scheme = TakeUntil(text, " \t");
    while (!text.empty()) {
        const std::string_view name = Trim(TakeUntil(text, "="));
        const std::string value = TakeValue(text);
        for (const Parameter& parameter : kParameters) {
            if (EqualsIgnoringCase(name, parameter.name))
                header.*parameter.value = value;
        }
    }
    return header;
}

std::string AuthHeader::ToString() const {
    std::string text = scheme;
    const char* separator = " ";
    for (const auto& [name, member, quoted] : kParameters) {
        const std::string& value = this->*member;
        // The realm is mandatory, even when it is empty.
        if (value.empty() && member != &AuthHeader::realm)
            continue;
        text.append(separator).append(name).append("=").append(quoted ? Quote(value) : value);
        separator = ", ";
    }
    return text;
}

bool AuthHeader::IsDigest() const {
    return EqualsIgnoringCase(scheme, "digest");
}

std::string DigestResponse(const AuthHeader& answer, std::string_view method, std::string_view password) {
    const std::string secret = Md5Hex(answer.username + ':' + answer.realm + ':' + std::string(password));
    const std::string request = Md5Hex(std::string(method) + ':' + answer.uri);
    const std::string protection = answer.qop.empty() ? "" : answer.nc + ':' + answer.cnonce + ':' + answer.qop + ':';
    return Md5Hex(secret + ':' + answer.nonce + ':' + protection + request);
}

std::string Md5Hex(std::string_view text) {
    osip_MD5_CTX context;
    unsigned char hash[16];
    osip_MD5Init(&context);
    osip_MD5Update(&context, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
    osip_MD5Final(hash, &context);

    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : hash)
        hex.append({kDigits[byte >> 4], kDigits[byte & 0xF]});
    return hex;
}

}  // namespace zelmo::stack::sip
