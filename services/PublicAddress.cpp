#include "services/PublicAddress.h"

#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

constexpr size_t kLongestAddress = 99;

}  // namespace

std::optional<std::string> GetPublicAddress(const char* remoteAddress) {
    const MediaGatewayCommon& services = Services();
    if (auto configured = services.GetStringSetting(Setting::PublicAddress, ""); !configured->empty()) {
        if (configured->size() > kLongestAddress)
            Throw("the public address is too long");
        return configured;
    }
    if (const auto mapped = services.publicAddress.Get())
        return *mapped;
    if (remoteAddress)
        return services.localInterfaceResolver.Require()->GetLocalAddress(remoteAddress);
    return std::nullopt;
}

}  // namespace zelmo
