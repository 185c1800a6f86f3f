#include "gateway/AuthorizationServer.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "stack/sip/DigestServer.h"

namespace zelmo {
namespace {

using stack::Status;
using namespace stack::sip;

constexpr const char* kInvalidUser = "invalid user name in header";

std::string GetDigestRealm() {
    return *Services().GetStringSetting(Setting::DigestRealm, "*");
}

std::optional<std::string> GetUserPassword(const std::string& user) {
    Bstr password;
    CheckHResult(Services().host.Require()->registerAuthServer->GetUserPassword(Bstr(user), password.Put()),
                 "mg->registerAuthServer->GetUserPassword(bstr_t(userName), &password)");
    Trace(nullptr, ">> GetUserPassword('%s') returns %s", user.c_str(), password ? "a password" : "0");
    return password ? std::optional(password.Narrow()) : std::nullopt;
}

Status LookupCredential(const std::string& account, std::string& password) {
    const std::optional<std::string> found = GetUserPassword(account);
    password = found.value_or("");
    return found ? Status::Success : Status::SipAccountNotFound;
}

std::optional<std::string> Authenticate(Endpoint& endpoint, const Message& request) {
    const DigestServer server{GetDigestRealm(), LookupCredential, endpoint.Nonces()};
    // Without the host's server nobody has a password, so asking for one would be pointless.
    int statusCode = kForbidden;
    Status status = Status::SipAccountNotFound;
    std::string user;
    if (Services().host.Require()->registerAuthServer)
        status = pjsip_auth_srv_verify(&server, request, statusCode, user);
    signalizationThread.Report();
    if (status == Status::Success)
        return user;

    Message response = request.CreateResponse(statusCode);
    AddChallenge(server, response, status == Status::SipStaleNonce);
    CheckPjStatus(nullptr, endpoint.RespondStateless(request, std::move(response)));
    return std::nullopt;
}

/// The URI that must name the authenticated user, if any must.
std::optional<Uri> ClaimedIdentity(const Message& request) {
    if (request.Method() == "INVITE" && Services().GetIntSetting(Setting::InviteFromMustMatchUser, 1))
        return request.From().uri;
    if (request.Method() == "REGISTER" && Services().GetIntSetting(Setting::RegisterToMustMatchUser, 1))
        return request.To().uri;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> AuthorizeRequest(Endpoint& endpoint, const Message& request) {
    signalizationThread.Report();
    if (!Services().GetIntSetting(Setting::Authorization, 0))
        return "unauthorized";
    std::optional<std::string> user = Authenticate(endpoint, request);
    if (!user)
        return std::nullopt;

    const std::optional<Uri> claimed = ClaimedIdentity(request);
    if (claimed && (claimed->Scheme() != "sip" || claimed->User().empty() || claimed->User() != *user)) {
        Log(LogModule::Authorization, LogLevel::Warning, nullptr, "%s", kInvalidUser);
        CheckPjStatus(nullptr, endpoint.RespondStateless(request, kBadRequest, kInvalidUser));
        return std::nullopt;
    }
    Log(LogModule::Authorization, LogLevel::Verbose, user->c_str(), "authorized request %s from user",
        request.Describe().c_str());
    signalizationThread.Report();
    return user;
}

}  // namespace zelmo
