#include <new>

#include "gateway/MediaGateway.h"

using namespace zelmo;

HRESULT CreateMediaGateway(IMediaGateway** gateway) {
    return PublicMethod("CreateMediaGateway", "CreateMediaGateway", [&] {
        RequireArgument(gateway, "gateway", "CreateMediaGateway");
        *gateway = new (std::nothrow) MediaGateway;
        return *gateway ? S_OK : E_OUTOFMEMORY;
    });
}
