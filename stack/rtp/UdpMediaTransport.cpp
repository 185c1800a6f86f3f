#include "stack/rtp/UdpMediaTransport.h"

#include "stack/Log.h"
#include "stack/Random.h"

namespace zelmo::stack {
namespace {

Status Send(QueuedSocket& socket, ByteSpan packet, unsigned flags, const SocketAddress& destination) {
    auto length = static_cast<ssize_t>(packet.size());
    const Status status = pj_ioqueue_sendto(socket, packet.data(), length, flags, destination);
    return status == Status::Pending ? Status::Success : status;
}

}  // namespace

Status pjmedia_transport_udp_create_sndbuf(MediaEndpoint& endpoint, const SocketAddress& local, int sndbuf,
                                           std::shared_ptr<UdpMediaTransport>& transport) {
    using Attachment = UdpMediaTransport::Attachment;
    const SocketAddress localRtcp{local.ip, static_cast<uint16_t>(local.port + 1)};
    if (local.port == 0 || localRtcp.port == 0)
        return Status::InvalidArgument;

    auto created = std::make_shared<UdpMediaTransport>();
    Status status = created->Open(endpoint.Queue(), local, sndbuf, &Attachment::onRtp, created->rtp_);
    if (status == Status::Success)
        status = created->Open(endpoint.Queue(), localRtcp, 0, &Attachment::onRtcp, created->rtcp_);
    if (status == Status::Success)
        transport = std::move(created);
    return status;
}

Status UdpMediaTransport::Open(SocketQueue& queue, const SocketAddress& local, int sendBufferSize,
                               pjmedia_tp_rtp_src_cb Attachment::*callback, std::shared_ptr<QueuedSocket>& opened) {
    UdpSocket socket;
    if (const Status status = socket.Open(local, sendBufferSize); status != Status::Success)
        return status;
    const auto deliver = [this, callback](const Datagram& datagram) {
        if (attachment_ && *attachment_.*callback)
            (*attachment_.*callback)(datagram);
    };
    return queue.Add(std::move(socket), kMaxPacketSize, deliver, opened);
}

Status UdpMediaTransport::Attach(Attachment attachment) {
    if (attachment_)
        return Status::InvalidOperation;
    attachment_ = std::move(attachment);
    return Status::Success;
}

void UdpMediaTransport::Detach() {
    attachment_.reset();
}

Status UdpMediaTransport::SendRtp(ByteSpan packet) {
    if (!attachment_)
        return Status::InvalidOperation;
    if (IsDisabled())
        return Status::Success;
    if (packet.size() > kMaxPacketSize)
        return Status::TooBig;
    const int lossPercent = lossPercent_;
    if (lossPercent != 0 && static_cast<int>(RandomNumber() % 100) <= lossPercent) {
        Log(kLogTrace, "udp transport", "TX RTP packet dropped because of pkt lost simulation");
        return Status::Success;
    }
    return Send(*rtp_, packet, PJ_IOQUEUE_NO_PENDING_SEND, attachment_->remoteRtp);
}

Status UdpMediaTransport::SendRtcp(ByteSpan packet) {
    if (!attachment_)
        return Status::InvalidOperation;
    return IsDisabled() ? Status::Success : Send(*rtcp_, packet, 0, attachment_->remoteRtcp);
}

/// RFC 3264 section 8.2: a stream that port 0 has removed sends neither RTP nor RTCP.
bool UdpMediaTransport::IsDisabled() const {
    return attachment_->remoteRtp.port == 0;
}

void UdpMediaTransport::Close() {
    for (const auto& socket : {rtp_, rtcp_}) {
        if (socket)
            socket->Close();
    }
}

}  // namespace zelmo::stack
