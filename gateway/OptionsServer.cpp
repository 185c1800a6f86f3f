#include "gateway/OptionsServer.h"

#include "gateway/calls/SIPUserAgent.h"
#include "stack/sip/invite/InviteSession.h"

namespace zelmo::OptionsServer {

void ProcessOptionsRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request, bool isRegistrar) {
    namespace sip = stack::sip;
    // RFC 3261 section 11.2: the code is the one that an INVITE would get now.
    if (!SIPUserAgent::HasRoomForCall()) {
        endpoint.RespondStateless(request, sip::kServiceUnavailable);
        return;
    }
    sip::Message response = request.CreateResponse(sip::kOk);
    sip::InviteSession::DescribeCapabilities(endpoint, response);
    // Out of a dialog the gateway also takes registrations, when it keeps a registrar.
    if (isRegistrar)
        response.Set("Allow", response.Find("Allow").value_or("") + ", REGISTER");
    endpoint.RespondStateless(request, std::move(response));
}

}  // namespace zelmo::OptionsServer
