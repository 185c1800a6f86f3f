#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "services/MediaGatewayCommon.h"
#include "stack/rtp/UdpMediaTransport.h"

namespace zelmo {

/// Owns the gateway's media transports, keeps them by local interface, and lends them to RTP terms and relays. It also
/// tells the SIP side which local address faces a remote one.
///
/// Any thread may use it. Making a transport takes the resources write lock.
class MediaTransportPool final : public ILocalInterfaceResolver {
public:
    /// Discovers the interfaces and makes the first transports on each. It does not keep the endpoint alive.
    explicit MediaTransportPool(const std::shared_ptr<stack::MediaEndpoint>& endpoint);
    /// Closes every transport, also those that are lent out.
    ~MediaTransportPool();

    /// The running gateway's pool.
    static Published<MediaTransportPool>& Running();

    std::string GetLocalAddress(const std::string& remoteAddress) override;

    /// A free transport on the interface that faces the address. It is attached to nothing.
    std::shared_ptr<stack::UdpMediaTransport> GetTransport(const std::string& remoteAddress);
    /// Takes back a transport that its user has detached from.
    void ReleaseTransport(const stack::UdpMediaTransport& transport);

    /// Makes every transport drop this share, 0 to 1, of the RTP packets that it sends.
    void SetLossProbability(double probability);

private:
    struct PooledTransport;
    class TransportsOfInterface;

    TransportsOfInterface& InterfaceFacing(const std::string& remoteAddress);

    /// The list does not change after construction.
    std::vector<std::unique_ptr<TransportsOfInterface>> interfaces_;
    TransportsOfInterface* defaultInterface_ = nullptr;
    std::atomic<int> lossPercent_{0};
};

}  // namespace zelmo
