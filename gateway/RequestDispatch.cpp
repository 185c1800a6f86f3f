#include "gateway/RequestDispatch.h"

#include "common/DelayMeasure.h"
#include "gateway/AuthorizationServer.h"
#include "gateway/OptionsServer.h"
#include "gateway/RegisterServer.h"
#include "gateway/calls/SIPUserAgent.h"
#include "services/Log.h"
#include "stack/sip/RequestChecks.h"

namespace zelmo {
namespace {

constexpr const char* kDispatchFunction = "MediaGateway::ProcessRXRequest2";

std::optional<std::string> Authorize(sip::Endpoint& endpoint, const sip::Message& request, const char* action) {
    const ScopedDelay delay(DelayLog(), kDispatchFunction, nullptr, action, 20, 20);
    return AuthorizeRequest(endpoint, request);
}

void ProcessRXRequest2(const sip::Message& request) {
    signalizationThread.Report();
    if (!Services().created)
        ThrowErrorIn(kDispatchFunction, "mg is not created", ".\\MediaGateway");
    const auto endpoint = Services().sipEndpoint.Require();
    const auto host = Services().host.Require();
    if (request.Method() == "INVITE") {
        if (const auto user = Authorize(*endpoint, request, "authorizing INVITE request")) {
            const ScopedDelay delay(DelayLog(), kDispatchFunction, nullptr, "processing INVITE request", 100, 150);
            SIPUserAgent::ProcessInviteRequest(request, *user, *host->mgc);
        }
    } else if (request.Method() == "REGISTER" && host->registerAuthServer) {
        if (Authorize(*endpoint, request, "authorizing REGISTER request") &&
            !Refuse(*endpoint, request, RegisterServer::Verify(*endpoint, request))) {
            const ScopedDelay delay(DelayLog(), kDispatchFunction, nullptr, "processing REGISTER request", 20, 20);
            RegisterServer::ProcessRegisterRequest(*endpoint, request, *host->registerAuthServer);
        }
    } else if (request.Method() == "OPTIONS") {
        if (!Refuse(*endpoint, request, sip::Inspect(*endpoint, request)))
            OptionsServer::ProcessOptionsRequest(*endpoint, request, static_cast<bool>(host->registerAuthServer));
    } else if (request.Method() == "SUBSCRIBE" || request.Method() == "NOTIFY") {
        // Our Allow lists both, and no subscription lives outside a call.
        if (!Refuse(*endpoint, request, sip::Inspect(*endpoint, request)))
            Refuse(*endpoint, request, sip::RefuseUnsubscribed(request));
    } else if (request.Method() != "ACK") {
        endpoint->RespondStateless(request, sip::kNotImplemented);
    }
    signalizationThread.Report();
}

}  // namespace

bool Refuse(sip::Endpoint& endpoint, const sip::Message& request, const std::optional<sip::Message>& refusal) {
    if (!refusal)
        return false;
    Log(LogModule::General, LogLevel::Warning, nullptr, "cannot handle request %s (verification failed)",
        request.Describe().c_str());
    endpoint.RespondStateless(request, *refusal);
    return true;
}

void ProcessRXRequest(const sip::Message& request) {
    CatchAll("MediaGateway::ProcessRXRequest", [&] { ProcessRXRequest2(request); });
}

}  // namespace zelmo
