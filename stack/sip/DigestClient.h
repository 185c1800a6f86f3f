#pragma once

#include <optional>
#include <string>

#include "stack/sip/Digest.h"
#include "stack/sip/Message.h"

namespace zelmo::stack::sip {

struct Credential {
    static constexpr const char* kAnyRealm = "*";

    std::string realm;
    std::string user;
    std::string password;
};

/// Answers the digest challenges that one dialog or one registration meets. Its owner's lock guards it.
class DigestClient {
public:
    explicit DigestClient(std::optional<Credential> credential = {}) : credential_(std::move(credential)) {}

    /// Takes a request as it was last sent, and its final response. True when that was a 401 or 407 that the request
    /// now answers: send it again with the next CSeq. False leaves the request alone, and the response stands: it is
    /// no challenge, or none for our credential, or it has turned the credential down.
    bool Authorize(Message& request, const Message& response);

private:
    bool CanAnswer(const AuthHeader& challenge) const;

    std::optional<Credential> credential_;
    /// How often the current request has been challenged.
    int rounds_ = 0;
};

}  // namespace zelmo::stack::sip
