#include "stack/rtp/MediaStream.h"

#include <algorithm>

#include "stack/Log.h"
#include "stack/Random.h"

namespace zelmo::stack {
namespace {

constexpr int kPcmu = 0;
constexpr int kPcma = 8;
constexpr uint16_t kFirstSequenceMask = 0x7FFF;
/// The samples of a packet that goes out between two of the clock's, as the end of a digit cut short: it stands for no
/// time.
constexpr uint32_t kAtOnce = 0;

}  // namespace

Status MediaStream::Create(MediaEndpoint& endpoint, const StreamInfo& info, UdpMediaTransport& transport,
                           std::unique_ptr<MediaStream>& stream) {
    if (info.parameters.MaxFrameSize() == 0 || info.parameters.FrameSamples() <= 0 ||
        info.canonicalName.size() > RtcpSession::kLongestCanonicalName)
        return Status::InvalidArgument;
    std::unique_ptr<Codec> codec;
    if (const Status status = endpoint.Codecs().CreateCodec(info.format, codec); status != Status::Success)
        return status;

    std::unique_ptr<MediaStream> created(new MediaStream(info, std::move(codec)));
    const Status status = transport.Attach({
        .remoteRtp = info.remote,
        .remoteRtcp = {info.remote.ip, static_cast<uint16_t>(info.remote.port + 1)},
        .onRtp = std::bind_front(&MediaStream::OnRtp, created.get()),
        .onRtcp = std::bind_front(&MediaStream::OnRtcp, created.get()),
    });
    if (status == Status::Success) {
        created->transport_ = &transport;
        stream = std::move(created);
    }
    return status;
}

MediaStream::MediaStream(const StreamInfo& info, std::unique_ptr<Codec> codec)
    : info_(info),
      codec_(std::move(codec)),
      jitterBuffer_(*codec_, info.parameters.MaxFrameSize(), info.parameters.frameMs, info.parameters.FrameSamples(),
                    info.jitter),
      rtcp_(info.ssrc, info.parameters.clockRate, info.canonicalName) {
    // Both start at random, as RFC 3550 section 5.1 asks.
    sequence_ = RandomNumber() & kFirstSequenceMask;
    timestamp_ = RandomNumber();
}

MediaStream::~MediaStream() {
    if (!transport_)
        return;
    RtcpSession::Buffer buffer;
    const ByteSpan bye = rtcp_.BuildBye(buffer, audioSource_, RtcpSession::Clock::now());
    if (!bye.empty())
        transport_->SendRtcp(bye);
    transport_->Detach();
}

Status pjmedia_stream_set_rx_rtp_hook(MediaStream& stream, void* userData, pjmedia_stream_rx_rtp_hook hook) {
    stream.hookUserData_ = userData;
    stream.hook_ = hook;
    return Status::Success;
}

Status pjmedia_stream_update(MediaStream& stream, Direction direction, int rxEventPayloadType, int txEventPayloadType) {
    // The far end would hear the digit until it gives up waiting for its end.
    if (!Sends(direction))
        stream.EndDigitUnderWay();
    const std::lock_guard lock(stream.mutex_);
    if (!Receives(direction)) {
        // What is held now would be stale by the time reception resumes.
        stream.jitterBuffer_.Clear();
        stream.audioSource_ = stream.eventSource_ = {};
    }
    stream.info_.direction = direction;
    stream.info_.rxEventPayloadType = rxEventPayloadType;
    stream.info_.txEventPayloadType = txEventPayloadType;
    return Status::Success;
}

Status MediaStream::DialDtmf(std::string_view digits) {
    const std::lock_guard lock(mutex_);
    if (info_.txEventPayloadType == kNoTelephoneEvents)
        return Status::NoRemoteTelephoneEvents;
    return eventSender_.Enqueue(digits);
}

std::string MediaStream::HandOverDigits() {
    EndDigitUnderWay();
    const std::lock_guard lock(mutex_);
    return eventSender_.TakeWaiting();
}

void MediaStream::EndDigitUnderWay() {
    std::unique_lock lock(mutex_);
    eventSender_.EndNow();
    while (eventSender_.IsUnderWay()) {
        lock.unlock();
        SendPacket({}, kAtOnce);
        lock.lock();
    }
}

Status pjmedia_stream_send_payload(MediaStream& stream, ByteSpan payload) {
    if (kRtpHeaderSize + payload.size() > UdpMediaTransport::kMaxPacketSize)
        return Status::TooBig;

    const StreamInfo& info = stream.info_;
    const bool bytePerSample = info.format.payloadType == kPcmu || info.format.payloadType == kPcma;
    stream.SendPacket(payload, bytePerSample ? payload.size() : info.parameters.FrameSamples());
    return Status::Success;
}

void pjmedia_stream_clock(MediaStream& stream, int elapsedMs) {
    const uint32_t samples = elapsedMs * stream.info_.parameters.clockRate / 1000;
    stream.samplesSinceSent_ += samples;
    if (!Sends(stream.info_.direction))
        stream.paused_ = true;
    stream.SendReportIfDue(samples);
}

void MediaStream::SendPacket(ByteSpan audio, uint32_t samples) {
    uint8_t buffer[UdpMediaTransport::kMaxPacketSize];
    transport_->SendRtp(NextPacket(audio, samples, buffer));
}

// Every packet moves the timestamp on by what it stands for, so the audio after a digit carries the time it took. After
// a pause it moves on by the time that has passed since the last packet, as the sampling clock did (RFC 3550 section
// 5.1), and begins a talkspurt (RFC 3551 section 4.1).
ByteSpan MediaStream::NextPacket(ByteSpan audio, uint32_t samples, std::span<uint8_t> buffer) {
    const std::lock_guard lock(mutex_);
    const auto event = info_.txEventPayloadType == kNoTelephoneEvents ? std::nullopt : eventSender_.Next(samples);
    const bool resumes = paused_ && samples != kAtOnce;
    timestamp_ += resumes ? static_cast<uint32_t>(std::max<uint64_t>(samples, samplesSinceSent_)) : samples;
    if (samples != kAtOnce) {
        samplesSinceSent_ = 0;
        paused_ = false;
    }
    if (event && event->first)
        eventTimestamp_ = timestamp_;
    const RtpPacket packet{{.marker = event ? event->first : resumes,
                            .payloadType = event ? info_.txEventPayloadType : info_.format.payloadType,
                            .sequence = sequence_++,
                            .timestamp = event ? eventTimestamp_ : timestamp_,
                            .ssrc = info_.ssrc},
                           event ? event->bytes : audio};
    rtcp_.OnSentRtp(timestamp_ + samples, packet.payload.size());
    return packet.Write(buffer);
}

void MediaStream::SendReportIfDue(uint32_t samples) {
    std::unique_lock lock(mutex_);
    if (!rtcp_.IsReportDue(samples))
        return;
    RtcpSession::Buffer buffer;
    const ByteSpan report = rtcp_.BuildReport(buffer, audioSource_, RtcpSession::Clock::now());
    lock.unlock();
    transport_->SendRtcp(report);
}

Status pjmedia_stream_get_payload(MediaStream& stream, std::span<uint8_t> buffer, size_t& size) {
    const StreamInfo& info = stream.info_;
    if (buffer.size() < info.parameters.MaxFrameSize())
        return Status::InvalidArgument;

    const std::lock_guard lock(stream.mutex_);
    const ByteSpan frame = stream.jitterBuffer_.Get();
    std::copy(frame.begin(), frame.end(), buffer.begin());
    size = frame.size();
    return Status::Success;
}

int MediaStream::TakeShedFrames() {
    const std::lock_guard lock(mutex_);
    return jitterBuffer_.TakeShedFrames();
}

void MediaStream::OnRtp(const Datagram& datagram) {
    if (datagram.status != Status::Success) {
        Log(kLogWarning, "stream", "RTP recv() error: %s", Describe(datagram.status).c_str());
        return;
    }
    const auto packet = RtpPacket::Parse(datagram.bytes);
    if (!packet || packet->payload.empty() || !Receives(info_.direction))
        return;
    if (packet->header.payloadType == info_.rxEventPayloadType)
        OnTelephoneEvent(*packet, datagram.source);
    else
        OnAudio(*packet, datagram.source);
}

void MediaStream::OnAudio(const RtpPacket& packet, const SocketAddress& source) {
    if (hook_ && hook_(hookUserData_, source, packet.header) != 0)
        return;
    if (packet.header.payloadType != info_.format.payloadType)
        return;
    ByteSpan frames[JitterBuffer::kMaxFramesPerPacket];
    const size_t count = codec_->Parse(packet.payload, frames);

    const std::lock_guard lock(mutex_);
    const Arrival arrival = audioSource_.Track(packet.header);
    if (arrival == Arrival::Stray)
        return;
    audioSenderIp_ = source.ip;
    jitterBuffer_.Put(arrival, packet.header.timestamp, {frames, count});
    rtcp_.OnReceivedRtp(arrival, packet.header.timestamp, RtcpSession::Clock::now());
}

void MediaStream::OnTelephoneEvent(const RtpPacket& packet, const SocketAddress& source) {
    // Events bypass the hook, so without this anybody could key digits into the call.
    if (source.ip != info_.remote.ip && source.ip != audioSenderIp_)
        return;

    std::unique_lock lock(mutex_);
    SequenceTracker& tracker = packet.header.ssrc == audioSource_.Source() ? audioSource_ : eventSource_;
    const Arrival arrival = tracker.Track(packet.header);
    lock.unlock();

    const auto digit = eventReceiver_.Receive(arrival, packet);
    if (digit && onDigit_)
        onDigit_(*digit);
}

void MediaStream::OnRtcp(const Datagram& datagram) {
    const std::lock_guard lock(mutex_);
    rtcp_.OnReceivedRtcp(datagram.bytes, audioSource_, RtcpSession::Clock::now());
}

}  // namespace zelmo::stack
