// The gateway's factories of RTP terms and UDP relays.
#include "gateway/MediaGateway.h"

namespace zelmo {

HRESULT MediaGateway::BeginCreateLocalRTPTermOnLocalSDPOffer(BSTR, ISettings*, IRFC2833EventHandler*, BSTR, long, long,
                                                             ILocalRTPTerm**) {
    return E_NOTIMPL;
}

HRESULT MediaGateway::CreateLocalRTPTermOnRemoteSDPOffer(BSTR, ISettings*, IRFC2833EventHandler*, ISessionDescription*,
                                                         long, long, long, long, long, ILocalRTPTerm**) {
    return E_NOTIMPL;
}

HRESULT MediaGateway::CreateLocalRTPTermForHeadset(BSTR, ISettings*, BSTR, long, long, void*, void*, ILocalRTPTerm**) {
    return E_NOTIMPL;
}

HRESULT MediaGateway::CreateUdpProxy(BSTR, IUdpProxy**) {
    return E_NOTIMPL;
}

}  // namespace zelmo
