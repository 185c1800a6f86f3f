#include "stack/sip/DigestServer.h"

#include "stack/Random.h"
#include "stack/Text.h"
#include "stack/sip/Digest.h"

namespace zelmo::stack::sip {
namespace {

constexpr size_t kOpaqueLength = 16;

std::optional<AuthHeader> FindAnswer(const Message& request, std::string_view realm) {
    for (const std::string& value : request.FindAll("Authorization")) {
        if (AuthHeader answer = AuthHeader::Parse(value); EqualsIgnoringCase(answer.realm, realm))
            return answer;
    }
    return std::nullopt;
}

bool ProvesPassword(AuthHeader answer, std::string_view method, std::string_view password) {
    std::ranges::transform(answer.response, answer.response.begin(), ToLower);
    return EqualsInConstantTime(answer.response, DigestResponse(answer, method, password));
}

}  // namespace

Status pjsip_auth_srv_verify(const DigestServer* server, const Message& request, int& statusCode,
                             std::string& userName) {
    if (!server)
        return Status::InvalidArgument;
    if (!request.IsRequest())
        return Status::SipNotRequest;

    statusCode = kUnauthorized;
    const std::optional<AuthHeader> answer = FindAnswer(request, server->realm);
    if (!answer)
        return Status::SipNoAuthorization;
    if (!answer->IsDigest())
        return Status::SipInvalidAuthScheme;

    const bool isFresh = server->nonces.IsFresh(answer->nonce);
    if (isFresh)
        statusCode = kForbidden;
    std::string password;
    if (const Status status = server->lookUpPassword(answer->username, password); status != Status::Success)
        return status;
    userName = answer->username;
    if (!ProvesPassword(*answer, request.Method(), password))
        return Status::SipInvalidDigest;
    if (!isFresh)
        return Status::SipStaleNonce;
    statusCode = kOk;
    return Status::Success;
}

void AddChallenge(const DigestServer& server, Message& response, bool stale) {
    AuthHeader challenge;
    challenge.realm = server.realm;
    challenge.nonce = server.nonces.Issue();
    challenge.opaque = RandomToken(kOpaqueLength);
    challenge.stale = stale ? "true" : "";
    challenge.algorithm = "md5";
    response.Add("WWW-Authenticate", challenge.ToString());
}

}  // namespace zelmo::stack::sip
