// What the two roles of digest authentication (RFC 2617, RFC 3261 section 22) share.
#pragma once

#include <string>
#include <string_view>

namespace zelmo::stack::sip {

/// The value of a challenge (WWW-Authenticate, Proxy-Authenticate) or of its answer (Authorization,
/// Proxy-Authorization), without quotes and escapes. An absent parameter is empty.
struct AuthHeader {
    std::string scheme = "Digest";
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;
    std::string opaque;
    std::string stale;
    std::string algorithm;
    std::string cnonce;
    std::string qop;
    std::string nc;

    /// Takes what it can make sense of and skips the rest.
    static AuthHeader Parse(std::string_view text);
    std::string ToString() const;

    bool IsDigest() const;
};

/// The `response` that proves the password, computed from the other parameters of the answer.
std::string DigestResponse(const AuthHeader& answer, std::string_view method, std::string_view password);

/// The MD5 hash as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view text);

}  // namespace zelmo::stack::sip
