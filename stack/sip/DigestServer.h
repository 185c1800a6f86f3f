#pragma once

#include <functional>

#include "stack/sip/Message.h"
#include "stack/sip/NonceIssuer.h"

namespace zelmo::stack::sip {

/// The checking side of digest authentication, as a user agent or registrar (not a proxy) does it.
struct DigestServer {
    std::string realm;
    /// Gives an account's plain password, or Status::SipAccountNotFound. What it throws passes through.
    std::function<Status(const std::string& account, std::string& password)> lookUpPassword;
    const NonceIssuer& nonces;
};

/// Checks the request's Authorization for the server's realm, and sets the status code to answer with: 200, 401 to ask
/// for (new) credentials, or 403. The user name is set as soon as the account is known, whatever the outcome.
/// Status::SipStaleNonce says that all was right but the nonce.
Status pjsip_auth_srv_verify(const DigestServer* server, const Message& request, int& statusCode,
                             std::string& userName);

/// Adds a WWW-Authenticate header with a fresh nonce.
void AddChallenge(const DigestServer& server, Message& response, bool stale);

}  // namespace zelmo::stack::sip
