// The gateway's factories of calls and registrations.
#include "gateway/MediaGateway.h"

namespace zelmo {

HRESULT MediaGateway::CreateInviteSessionUAC(BSTR, ISIPUAManager*, ISettings*, ISDPAgent*, ISessionDescription*,
                                             ISDPOfferer*, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR,
                                             IMessageHeaders*, ISDPAgent**, ISIPUserAgent**) {
    return E_NOTIMPL;
}

HRESULT MediaGateway::BeginRegisterUAC(IRegisterClientEventHandler*, void*, BSTR, BSTR, BSTR, long, long, BSTR, BSTR,
                                       BSTR, BSTR, IRegisterClient**) {
    return E_NOTIMPL;
}

}  // namespace zelmo
