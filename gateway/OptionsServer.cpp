#include "gateway/OptionsServer.h"

#include "gateway/calls/SIPUserAgent.h"
#include "stack/sip/invite/SdpBody.h"

namespace zelmo::OptionsServer {

void ProcessOptionsRequest(stack::sip::Endpoint& endpoint, const stack::sip::Message& request, bool isRegistrar) {
    namespace sip = stack::sip;
    // RFC 3261 section 11.2: the code is the one that an INVITE would get now.
    if (!SIPUserAgent::HasRoomForCall()) {
        endpoint.RespondStateless(request, sip::kServiceUnavailable);
        return;
    }
    sip::Message response = request.CreateResponse(sip::kOk);
    for (sip::Header capability : endpoint.Capabilities()) {
        // Calls announce what a dialog takes; out of one, the gateway also takes these.
        if (capability.Is("Allow"))
            capability.value += isRegistrar ? ", OPTIONS, REGISTER" : ", OPTIONS";
        response.Add(capability.name, capability.value);
    }
    response.Add("Accept", sip::kSdpContentType);
    endpoint.RespondStateless(request, std::move(response));
}

}  // namespace zelmo::OptionsServer
