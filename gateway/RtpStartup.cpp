#include "gateway/RtpStartup.h"

#include "media/rtp/MediaTransportPool.h"
#include "services/PublicMethod.h"

namespace zelmo {

void StartMediaEndpoint() {
    std::unique_ptr<stack::MediaEndpoint> endpoint;
    CheckPjStatus("media endpoint initialization failed", stack::MediaEndpoint::Create(endpoint));
    Services().mediaEndpoint.Publish(std::move(endpoint));
}

void StopMediaEndpoint() {
    Services().mediaEndpoint.Withdraw();
}

void StartMediaTransportPool() {
    const auto pool = std::make_shared<MediaTransportPool>(Services().mediaEndpoint.Require());
    MediaTransportPool::Running().Publish(pool);
    Services().localInterfaceResolver.Publish(pool);
}

void StopMediaTransportPool() {
    Services().localInterfaceResolver.Withdraw();
    MediaTransportPool::Running().Withdraw();
}

}  // namespace zelmo
