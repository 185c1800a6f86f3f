#include "services/MediaGatewayCommon.h"

#include <algorithm>
#include <climits>

namespace zelmo {

MediaGatewayCommon& Services() {
    static auto* const services = new MediaGatewayCommon;
    return *services;
}

int ReadIntSetting(ISettings& settings, Setting id, int defaultValue) {
    long value = defaultValue;
    settings.GetIntSettingsValue(id, defaultValue, &value);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int MediaGatewayCommon::GetIntSetting(Setting id, int defaultValue) const {
    return ReadIntSetting(*host.Require()->settings, id, defaultValue);
}

std::optional<std::string> MediaGatewayCommon::GetStringSetting(Setting id, const char* defaultValue) const {
    Bstr value;
    CheckHResult(host.Require()->settings->GetStringSettingsValue(id, value.Put()),
                 "settings->GetStringSettingsValue(name, &r)");
    if (value)
        return value.Narrow();
    return defaultValue ? std::optional<std::string>(defaultValue) : std::nullopt;
}

HRESULT MediaGatewayCommon::TraceReceivedSipMessage(BSTR text, BSTR info, BSTR address, long port) const {
    const auto objects = host.Get();
    return objects ? objects->mgc->OnReceivedSipMessage(text, info, address, port) : E_FAIL;
}

HRESULT MediaGatewayCommon::TraceTransmittedSipMessage(BSTR text, BSTR info, BSTR address, long port) const {
    const auto objects = host.Get();
    return objects ? objects->mgc->OnTransmittedSipMessage(text, info, address, port) : E_FAIL;
}

void MediaGatewayCommon::RequireCreated() const {
    if (!created)
        ThrowNotCreated();
}

}  // namespace zelmo
