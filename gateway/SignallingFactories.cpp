// The gateway's factories of calls and registrations.
#include "gateway/MediaGateway.h"
#include "gateway/RegisterClient.h"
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

HRESULT MediaGateway::BeginRegisterUAC(IRegisterClientEventHandler* handler, void*, BSTR serverUri, BSTR serverAddress,
                                       BSTR toUri, long expires, long refreshInterval, BSTR password, BSTR user,
                                       BSTR realm, BSTR name, IRegisterClient** client) {
    return PublicMethod("MediaGateway::BeginRegisterUAC", [&] {
        RequireCreated();
        RequireArgument(client, "client", "MediaGateway::BeginRegisterUAC");
        ExceptionPtr error = Attempt([&] {
            *client = RegisterClient::Create({serverUri, serverAddress, toUri, expires, refreshInterval, user, password,
                                              realm, handler, name})
                          .Detach();
        });
        signalizationThread.Report();
        if (error && error->Code() != stack::ToNumber(stack::Status::CannotResolve))
            Throw(std::move(error));
        return error ? E_TARGET_NOT_RESOLVED : S_OK;
    });
}

}  // namespace zelmo
