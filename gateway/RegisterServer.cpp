#include "gateway/RegisterServer.h"

#include "common/DelayMeasure.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "stack/Text.h"
#include "stack/sip/RequestChecks.h"

namespace zelmo::RegisterServer {
namespace {

using namespace stack::sip;

constexpr long kDefaultExpires = 3600;

struct Binding {
    std::string user;
    /// Empty for the Contact "*", which stands for all of the user's.
    std::string contact;
    long expires;
    /// The request's Contact as it stands; none for "*".
    std::optional<NameAddress> address;
};

long ReadExpires(const Message& request) {
    const auto contact = request.Contact();
    for (const auto& text : {contact ? contact->parameters.Find("expires") : std::nullopt, request.Find("Expires")}) {
        if (const auto seconds = stack::ParseNumber(text.value_or("")))
            return *seconds;
    }
    return kDefaultExpires;
}

std::optional<NameAddress> ReadContact(const Message& request) {
    if (request.Find("Contact") == "*")
        return std::nullopt;
    auto contact = request.Contact();
    if (!contact || contact->uri.Scheme() != "sip")
        Throw("invalid URI scheme in 'Contact' header");
    return contact;
}

/// Scheme, user, host and port, with the scheme in lower case however the request wrote it.
std::string BareContact(const std::optional<NameAddress>& address) {
    if (!address)
        return {};
    const std::string uri = address->uri.ToRequestUri();
    const size_t colon = uri.find(':');
    // A ';' before the host belongs to the user part.
    return address->uri.Scheme() + uri.substr(colon, uri.find(';', uri.find('@') + 1) - colon);
}

Binding ReadBinding(const Message& request) {
    if (!request.Find("Contact"))
        Throw("'Contact' header not found");
    const Uri to = request.To().uri;
    if (to.Scheme() != "sip")
        Throw("invalid URI scheme in 'To' header");
    auto address = ReadContact(request);
    if (to.User().empty())
        Throw("user not found in 'To' header");
    return {to.User(), BareContact(address), ReadExpires(request), std::move(address)};
}

/// RFC 3261 section 10.3 step 8: a 200 lists the binding with the lifetime that it was given. A removed binding, and
/// "*", which removes them all, leave nothing to list.
Message CreateAnswer(const Message& request, int statusCode, const std::optional<Binding>& binding) {
    Message response = request.CreateResponse(statusCode);
    if (statusCode == kOk && binding && binding->address && binding->expires > 0) {
        NameAddress listed = *binding->address;
        listed.parameters.Set("expires", std::to_string(binding->expires));
        response.Add("Contact", listed.ToString());
    }
    return response;
}

long RegisterUserInternal(IRegisterAuthServer& server, const Binding& binding) {
    const ScopedDelay delay(DelayLog(), "RegisterServer::RegisterUserInternal", nullptr,
                            "calling IregisterAuthServer::OnUserRegistered()", 20, 20);
    // A host that writes no verdict has not accepted.
    long verdict = kServerInternalError;
    CheckHResult(server.OnUserRegistered(Bstr(binding.user), Bstr(binding.contact), binding.expires, &verdict),
                 "registerServer->OnUserRegistered(userStr, contactStr, expires, &statusCode)");
    return verdict;
}

/// Gives the status code to answer with.
int Register(IRegisterAuthServer& server, const Binding& binding) {
    const long verdict = RegisterUserInternal(server, binding);
    const char* user = binding.user.c_str();
    if (verdict == RegistrationVerdict::Reregistered) {
        Log(LogModule::Authorization, LogLevel::Verbose, user, "user re-registered at '%s'", binding.contact.c_str());
        return kOk;
    }
    if (verdict == RegistrationVerdict::Registered) {
        Log(LogModule::Authorization, LogLevel::Info, user, "user registered at '%s' (expires = %liS)",
            binding.contact.c_str(), binding.expires);
        return kOk;
    }
    Log(LogModule::Authorization, LogLevel::Warning, user, "cannot register user, status code %li", verdict);
    return IsFinal(verdict) ? static_cast<int>(verdict) : kServerInternalError;
}

}  // namespace

std::optional<Message> Verify(const Endpoint& endpoint, const Message& request) {
    if (auto refusal = Inspect(endpoint, request))
        return refusal;
    // A registration carries no body that we could take.
    if (auto refusal = CheckBodyType(request, {}))
        return refusal;
    // RFC 3261 section 10.3 step 6: "*" removes every binding, so it stands alone, and with Expires 0.
    const auto contacts = request.FindAll("Contact");
    const bool hasWildcard = std::ranges::find(contacts, "*") != contacts.end();
    if (hasWildcard && (contacts.size() > 1 || stack::ParseNumber(request.Find("Expires").value_or("")) != 0U))
        return request.CreateResponse(kBadRequest, "Invalid wildcard Contact");
    return std::nullopt;
}

void ProcessRegisterRequest(Endpoint& endpoint, const Message& request, IRegisterAuthServer& server) {
    constexpr const char* kFunction = "RegisterServer::ProcessRegisterRequest";
    const ScopedDelay delay(DelayLog(), kFunction, nullptr, "processing register request", 20, 20);
    signalizationThread.Report();
    int statusCode = kServerInternalError;
    std::optional<Binding> binding;
    CatchException(kFunction, [&] { statusCode = Register(server, binding.emplace(ReadBinding(request))); });
    CatchException(kFunction, [&] {
        CheckPjStatus(nullptr, endpoint.RespondStateless(request, CreateAnswer(request, statusCode, binding)));
    });
    signalizationThread.Report();
}

}  // namespace zelmo::RegisterServer
