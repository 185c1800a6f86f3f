#include "gateway/StunQuery.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "stack/stun/StunClient.h"

namespace zelmo {
namespace {

constexpr int kDefaultStunPort = 3478;

}  // namespace

std::optional<std::string> QueryStunServer() {
    const std::optional<std::string> server = Services().GetStringSetting(Setting::StunServer, nullptr);
    if (!server) {
        Log(LogModule::General, LogLevel::Debug, nullptr, "do not use STUN server: no setting found");
        return std::nullopt;
    }
    stack::UdpSocket socket;
    CheckPjStatus(nullptr, socket.Open({}));
    const int port = Services().GetIntSetting(Setting::StunPort, kDefaultStunPort);
    stack::SocketAddress mapped;
    if (pjstun_get_mapped_addr(socket, *server, port, mapped) != stack::Status::Success) {
        Log(LogModule::General, LogLevel::Error, nullptr, "pjstun_get_mapped_addr() failed");
        return std::nullopt;
    }
    Log(LogModule::General, LogLevel::Debug, nullptr, "STUN server returned mapped address '%s'",
        mapped.Host().c_str());
    return mapped.Host();
}

}  // namespace zelmo
