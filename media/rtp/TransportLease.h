#pragma once

#include "media/rtp/MediaTransportPool.h"
#include "services/PublicMethod.h"

namespace zelmo {

/// Holds a transport of the running gateway's pool, and gives it back in the end. It may outlive that pool, whose
/// transports are closed by then.
class TransportLease {
public:
    explicit TransportLease(const std::string& remoteAddress) {
        const auto pool = MediaTransportPool::Running().Require();
        pool_ = pool;
        transport_ = pool->GetTransport(remoteAddress);
    }
    TransportLease(const TransportLease&) = delete;
    ~TransportLease() {
        if (const auto pool = pool_.lock())
            CatchException("MediaTransportPool::ReleaseTransport", [&] { pool->ReleaseTransport(*transport_); });
    }

    stack::UdpMediaTransport& Transport() const { return *transport_; }

    /// Raises once the gateway that lent the transport is destroyed, even if it has been created again.
    void RequireUsable() const {
        if (pool_.expired())
            ThrowNotCreated();
    }

private:
    std::weak_ptr<MediaTransportPool> pool_;
    std::shared_ptr<stack::UdpMediaTransport> transport_;
};

}  // namespace zelmo
