#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "stack/rtp/MediaEndpoint.h"

namespace zelmo::stack {

class UdpMediaTransport;

/// Takes each received packet with its source address, on a polling thread.
using pjmedia_tp_rtp_src_cb = std::function<void(const Datagram&)>;

/// Binds RTP to the local address and RTCP to the next port. sndbuf sizes the RTP socket's send buffer unless it is 0.
Status pjmedia_transport_udp_create_sndbuf(MediaEndpoint& endpoint, const SocketAddress& local, int sndbuf,
                                           std::shared_ptr<UdpMediaTransport>& transport);

/// An RTP and an RTCP socket, used by one stream or relay at a time. It always sends to the attached addresses,
/// wherever packets come from, and drops what arrives while nobody is attached.
///
/// Attach and Detach must not run while the endpoint's queue is polled or a packet is sent; the rest is for any thread.
class UdpMediaTransport {
public:
    static constexpr size_t kMaxPacketSize = 1500;

    struct Attachment {
        SocketAddress remoteRtp;
        SocketAddress remoteRtcp;
        pjmedia_tp_rtp_src_cb onRtp;
        pjmedia_tp_rtp_src_cb onRtcp;  ///< May be empty.
    };

    UdpMediaTransport() = default;
    UdpMediaTransport(const UdpMediaTransport&) = delete;
    ~UdpMediaTransport() { Close(); }

    const SocketAddress& RtpAddress() const { return rtp_->LocalAddress(); }
    const SocketAddress& RtcpAddress() const { return rtcp_->LocalAddress(); }

    /// InvalidOperation when somebody is attached already.
    Status Attach(Attachment attachment);
    void Detach();

    /// Never waits and never queues: a packet that cannot leave at once is dropped with WouldBlock.
    Status SendRtp(ByteSpan packet);
    Status SendRtcp(ByteSpan packet);

    /// Drops about that percentage of the RTP packets that are sent.
    void SimulateLoss(int percent) { lossPercent_ = percent; }

    /// Frees the ports. Later sends give Cancelled.
    void Close();

private:
    friend Status pjmedia_transport_udp_create_sndbuf(MediaEndpoint&, const SocketAddress&, int,
                                                      std::shared_ptr<UdpMediaTransport>&);

    Status Open(SocketQueue& queue, const SocketAddress& local, int sendBufferSize,
                pjmedia_tp_rtp_src_cb Attachment::*callback, std::shared_ptr<QueuedSocket>& opened);
    bool IsDisabled() const;

    std::shared_ptr<QueuedSocket> rtp_;
    std::shared_ptr<QueuedSocket> rtcp_;
    std::optional<Attachment> attachment_;
    std::atomic<int> lossPercent_ = 0;
};

}  // namespace zelmo::stack
