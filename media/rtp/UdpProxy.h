#pragma once

#include <optional>
#include <string>

#include "media/rtp/TransportLease.h"
#include "services/ComObject.h"
#include "services/LiveObject.h"

namespace zelmo {

/// Relays datagrams between two remote parties without looking into them.
///
/// Its methods hold the resources lock for writing, and datagrams pass on the receiver threads under the read lock.
class UdpProxy final : public ComObject<IUdpProxy> {
public:
    explicit UdpProxy(std::string name);

    HRESULT Connect1(BSTR address, long port, BSTR* localAddress, long* localPort) override;
    HRESULT BeginConnect2(BSTR address, BSTR* localAddress, long* localPort) override;
    HRESULT EndConnect2(BSTR address, long port) override;
    HRESULT Destroy() override;

private:
    struct Party {
        std::optional<TransportLease> lease;
        std::optional<stack::SocketAddress> address;  ///< Set while the transport is attached.
        std::string text;                             ///< The address as the host gave it, for the log.
        /// What has been relayed from this party. Its packets are handled one at a time.
        int64_t bytes = 0;
        int64_t packets = 0;
    };
    struct Endpoint;
    using Receiver = void (UdpProxy::*)(const stack::Datagram&);

    void Dispose() override;

    void Attach(Party& party, const Endpoint& endpoint, Receiver receiver);
    void ReleaseTransports();

    void OnReceivedUdpPacket1(const stack::Datagram& datagram);
    void OnReceivedUdpPacket2(const stack::Datagram& datagram);
    void Relay(const stack::Datagram& datagram, int endpointNumber, Party& from, const Party& to);

    const std::string name_;
    Party party1_;
    Party party2_;
    bool transport2Attached_ = false;  ///< Stays set after Destroy.
    LiveObject live_;
};

}  // namespace zelmo
