// The gateway's factories of calls and registrations.
#include "gateway/MediaGateway.h"
#include "gateway/calls/SIPUserAgent.h"

namespace zelmo {

HRESULT MediaGateway::CreateInviteSessionUAC(BSTR name, ISIPUAManager* manager, ISettings* settings,
                                             ISDPAgent* localSdpAgent, ISessionDescription* offer, ISDPOfferer* offerer,
                                             BSTR localUri, BSTR localUser, BSTR remoteUri, BSTR targetUri,
                                             BSTR remoteHost, BSTR user, BSTR password, BSTR realm,
                                             IMessageHeaders* headers, ISDPAgent** remoteSdpAgent,
                                             ISIPUserAgent** agent) {
    return PublicMethod("MediaGateway::CreateInviteSessionUAC", [&] {
        RequireCreated();
        return SIPUserAgent::PlaceCall({name, manager, settings, localSdpAgent, offer, offerer, localUri, localUser,
                                        remoteUri, targetUri, remoteHost, user, password, realm, headers},
                                       remoteSdpAgent, agent);
    });
}

HRESULT MediaGateway::BeginRegisterUAC(IRegisterClientEventHandler*, void*, BSTR, BSTR, BSTR, long, long, BSTR, BSTR,
                                       BSTR, BSTR, IRegisterClient**) {
    return E_NOTIMPL;
}

}  // namespace zelmo
